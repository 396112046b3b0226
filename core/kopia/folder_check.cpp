/*
 * Verifies a restored folder by streaming `snapshot verify … --target --json`. Stdout chunks
 * become lines of one answer, capped at 16 MiB. The last 20 non-blank stderr lines are kept, and
 * stderr progress lines go to onProgress. The answer is then parsed into a FolderCheckResult. A
 * non-zero exit that still left an answer showing differences is returned as a result; other
 * failures return the run's error with the stderr tail.
 */
#include "core/kopia/folder_check.h"

#include "core/kopia/snapshot_entries.h"

#include <deque>

#include "base/text.h"
#include "core/kopia/repository.h"

namespace zelvora::kopia {
namespace {

// 16 × 1024 × 1024 = 16,777,216 bytes of collected stdout, newlines included.
constexpr std::size_t MAX_ANSWER_BYTES = 16U * 1024U * 1024U;
constexpr std::size_t STDERR_TAIL_LINES = 20;

// "files" and "verified" must be unsigned numbers and "problems" an array; "symlinks" defaults to
// 0 and non-string problems are dropped. {"files":3,"verified":2,"problems":["a: size"]} gives a
// result whose allVerified() is false.
std::expected<FolderCheckResult, KopiaError> readAnswer(const std::string& text) {
  auto parsed = parseKopiaJson(text, "snapshot verify --target");
  if (!parsed) return std::unexpected(parsed.error());
  const auto& j = *parsed;
  const auto number = [&](const char* key) -> std::optional<std::uint64_t> {
    if (!j.is_object() || !j.contains(key) || !j[key].is_number_unsigned()) return std::nullopt;
    return j[key].get<std::uint64_t>();
  };
  const auto files = number("files");
  const auto verified = number("verified");
  if (!files || !verified || !j.contains("problems") || !j["problems"].is_array()) {
    return std::unexpected(KopiaError::make(KOPIA_PARSE_ERROR, "Kopia snapshot verify --target kaydı doğrulanamadı"));
  }
  FolderCheckResult out{.files = *files, .verified = *verified, .symlinks = number("symlinks").value_or(0), .problems = {}};
  for (const auto& p : j["problems"]) {
    if (p.is_string()) out.problems.push_back(p.get<std::string>());
  }
  return out;
}

}  // namespace

std::expected<FolderCheckResult, KopiaError> checkRestoredFolder(
    const KopiaExecutor& executor, const FolderCheckInput& input,
    const std::function<void(const EngineProgress&)>& onProgress) {
  // Checked before any process starts, so bad input never reaches kopia.
  if (input.snapshotId.empty() || input.folder.empty() || input.configFile.empty()) {
    return std::unexpected(KopiaError::make(KOPIA_INVALID_ARG, "checkRestoredFolder: snapshotId / folder / configFile zorunlu"));
  }
  // An id starting with '-' would be parsed by kopia as an option, not as the snapshot.
  if (input.snapshotId.front() == '-') {
    return std::unexpected(KopiaError::make(KOPIA_INVALID_ARG, "checkRestoredFolder: snapshotId '-' ile başlayamaz"));
  }
  KopiaExecOptions options;
  options.password = input.repoPassword;
  options.cancel = input.cancel;
  std::string answer;
  bool tooLarge = false;
  std::deque<std::string> stderrTail;
  std::vector<std::string> args{"--config-file", input.configFile, "snapshot", "verify"};
  // With no paths, the whole snapshot is checked against the folder; otherwise entryArguments
  // derives the sources and target, and its error text becomes KOPIA_INVALID_ARG.
  if (input.paths.empty()) {
    args.insert(args.end(), {input.snapshotId, "--target=" + input.folder, "--json"});
  } else {
    auto entries = entryArguments(input.snapshotId, input.paths, input.folder);
    if (!entries) return std::unexpected(KopiaError::make(KOPIA_INVALID_ARG, "checkRestoredFolder: " + entries.error().text));
    args.insert(args.end(), entries->sources.begin(), entries->sources.end());
    args.insert(args.end(), {"--target=" + entries->target, "--json"});
  }
  auto ran = executor.stream(
      args, options, [&](OutputStream stream, std::string_view chunk) {
        if (stream == OutputStream::Stdout) {
          // The +1 counts the newline added back below. Once set, tooLarge makes the whole call
          // fail whatever the run's outcome.
          if (answer.size() + chunk.size() + 1 > MAX_ANSWER_BYTES) {
            tooLarge = true;
            return;
          }
          answer.append(chunk).push_back('\n');
          return;
        }
        // Blank stderr lines are skipped; the deque keeps only the newest 20 for the error report.
        const std::string_view line = base::trim(chunk);
        if (line.empty()) return;
        stderrTail.emplace_back(line);
        if (stderrTail.size() > STDERR_TAIL_LINES) stderrTail.pop_front();
        if (auto progress = parseProgressLine(line); progress && onProgress) onProgress(*progress);
      });
  // Checked first, so an oversized answer wins over success and failure alike.
  if (tooLarge) return std::unexpected(KopiaError::make(KOPIA_PARSE_ERROR, "Kopia snapshot verify çıktısı çok büyük"));
  if (ran) return readAnswer(answer);
  KopiaError e = std::move(ran.error());
  // Differences end the engine with a non-zero code after its answer.
  if (e.exitCode && !base::trim(answer).empty()) {
    if (auto read = readAnswer(answer); read && !read->allVerified()) return read;
  }
  // Puts the kept stderr tail, joined by newlines, into stderrText, since a streamed failure
  // carries no captured streams.
  if (e.exitCode) {
    std::string tail;
    for (const auto& l : stderrTail) tail += (tail.empty() ? "" : "\n") + l;
    e.stderrText = std::move(tail);
  }
  return std::unexpected(std::move(e));
}

}  // namespace zelvora::kopia
