/*
 * Builds the engine's `snapshot create` command line from CreateSnapshotInput, checks every
 * argument first, then streams the run through the executor. Stdout chunks are gathered into one
 * size-bounded record. Stderr lines feed a rolling tail, the skipped count and list, and progress
 * callbacks. A failed run returns its error with the stderr tail attached. A successful run parses
 * the gathered text as JSON, checks it against the snapshot schema, and copies the id, times and
 * counters into CreatedSnapshot.
 */
#include "core/kopia/snapshot_create.h"

#include <deque>
#include <filesystem>

#include "base/text.h"
#include "core/kopia/repository.h"
#include "records/kopia_output.h"

namespace zelvora::kopia {
namespace {

// Only the last 20 non-blank stderr lines are kept, to become the error text when the engine exits
// with a failure.
constexpr std::size_t STDERR_TAIL_LINES = 20;
constexpr std::size_t MAX_RECORD_BYTES = 4U * 1024U * 1024U;  // one manifest; anything larger is not one
constexpr std::string_view WARNING_PREFIX = "WARNING: ";
constexpr std::string_view SKIPPED_PREFIX = "skipped ";

// Returns 0 when the object is not a JSON object, lacks the key, or holds a value not stored as an
// unsigned integer, so a missing or odd counter never fails the call.
std::uint64_t count(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return 0;
  const auto it = object.find(key);
  return it != object.end() && it->is_number_unsigned() ? it->get<std::uint64_t>() : 0;
}

}  // namespace

std::expected<CreatedSnapshot, KopiaError> createSnapshot(const KopiaExecutor& executor,
                                                          const CreateSnapshotInput& input,
                                                          const std::function<void(const EngineProgress&)>& onProgress) {
  // All checks run before the executor is called, so a rejected input starts no process.
  if (input.configFile.empty() || input.sourceDir.empty() || input.repoPassword == nullptr ||
      input.repoPassword->empty()) {
    return std::unexpected(KopiaError::make(KOPIA_INVALID_ARG, "createSnapshot: sourceDir / configFile / password zorunlu"));
  }
  // An absolute path never reads as an option.
  if (!std::filesystem::path(input.sourceDir).is_absolute()) {
    return std::unexpected(KopiaError::make(KOPIA_INVALID_ARG, "createSnapshot: sourceDir mutlak bir yol olmalı"));
  }
  std::vector<std::string> args{"--config-file", input.configFile, "snapshot", "create", input.sourceDir, "--json"};
  for (const auto& [key, value] : input.tags) {
    // Rejecting ':' in keys means the first ':' in each "--tags=" word always ends the key; values
    // may still hold ':'.
    if (key.empty() || key.find(':') != std::string::npos) {
      return std::unexpected(KopiaError::make(KOPIA_INVALID_ARG, "createSnapshot: geçersiz etiket adı"));
    }
    args.push_back("--tags=" + key + ":" + value);
  }
  // Each pattern is one "--exclude=" word, so whatever it holds stays a
  // pattern; blank ones (a trailing comma in the job's list) say nothing.
  for (const auto& pattern : input.excludePatterns) {
    if (base::trim(pattern).empty()) continue;
    args.push_back("--exclude=" + pattern);
  }
  KopiaExecOptions options;
  options.password = input.repoPassword;
  options.cancel = input.cancel;

  CreatedSnapshot out;
  std::string record;
  bool recordTooLarge = false;
  std::deque<std::string> stderrTail;
  auto ran = executor.stream(args, options, [&](OutputStream stream, std::string_view chunk) {
    if (stream == OutputStream::Stdout) {
      // The +1 counts the newline appended below. With 10 bytes of room left, a 10-byte chunk
      // needs 11 and is refused. Once the flag is set, later chunks are dropped, but the run goes
      // on to its end.
      if (record.size() + chunk.size() + 1 > MAX_RECORD_BYTES) {
        recordTooLarge = true;
        return;
      }
      record.append(chunk).push_back('\n');
      return;
    }
    // Stderr is read line by line after trimming; blank lines are ignored and never reach the
    // tail.
    const std::string_view line = base::trim(chunk);
    if (line.empty()) return;
    stderrTail.emplace_back(line);
    if (stderrTail.size() > STDERR_TAIL_LINES) stderrTail.pop_front();
    // Warning lines are counted as skipped items and never reach the progress parser. For example,
    // "WARNING: skipped a: b" is stored as "a: b".
    if (line.starts_with(WARNING_PREFIX)) {
      std::string_view warning = line.substr(WARNING_PREFIX.size());
      if (warning.starts_with(SKIPPED_PREFIX)) warning.remove_prefix(SKIPPED_PREFIX.size());
      ++out.skippedCount;
      if (out.skipped.size() < SKIPPED_LIST_LIMIT) out.skipped.emplace_back(warning);
      return;
    }
    if (auto progress = parseProgressLine(line); progress && onProgress) onProgress(*progress);
  });
  if (!ran) {
    KopiaError e = std::move(ran.error());
    // The stderr tail replaces stderrText only for errors that carry an exit code.
    if (e.exitCode) {
      std::string tail;
      // Joins the kept lines oldest first, separated by newlines, with no trailing newline.
      for (const auto& l : stderrTail) tail += (tail.empty() ? "" : "\n") + l;
      e.stderrText = std::move(tail);
    }
    return std::unexpected(std::move(e));
  }
  // Checked after the run's own result, so a failed or cancelled run reports that error rather
  // than the size.
  if (recordTooLarge) {
    return std::unexpected(KopiaError::make(KOPIA_PARSE_ERROR, "Kopia snapshot create çıktısı çok büyük"));
  }
  auto parsed = parseKopiaJson(record, "snapshot create");
  if (!parsed) return std::unexpected(parsed.error());
  auto checked = records::kopiaSnapshotSchema().parse(*parsed);
  if (!checked) {
    return std::unexpected(KopiaError::make(KOPIA_PARSE_ERROR, "Kopia snapshot create kaydı doğrulanamadı: " +
                                                                   checked.error().description()));
  }
  out.record = std::move(*checked);
  out.id = out.record["id"].get<std::string>();
  out.startTime = out.record.value("startTime", "");
  // A record without endTime reuses startTime, so both fields are set whenever startTime is.
  out.endTime = out.record.value("endTime", out.startTime);
  // An absent rootEntry, summ or stats becomes a null JSON value, which count() reads as 0.
  const auto& root = out.record.contains("rootEntry") ? out.record["rootEntry"] : nlohmann::json();
  const auto& summ = root.is_object() && root.contains("summ") ? root["summ"] : nlohmann::json();
  const auto& stats = out.record.contains("stats") ? out.record["stats"] : nlohmann::json();
  out.files = count(summ, "files");
  out.sizeOriginal = count(summ, "size");
  out.newBytes = count(stats, "newBytes");
  out.storedBytes = count(stats, "storedBytes");
  return out;
}

}  // namespace zelvora::kopia
