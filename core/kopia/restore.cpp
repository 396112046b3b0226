/*
 * Runs `snapshot restore` through the executor's streaming call and turns its output into progress
 * events plus a result or a KopiaRestoreError. restoreSnapshot checks its input and builds the
 * command line, then feeds every output chunk to a RestoreOutput. RestoreOutput keeps the last
 * RESTORE_BUFFER_CHUNKS chunks of each stream and emits one progress event per piece between
 * carriage returns, reading any "(n%)" through parsePercent. After the run it tells cancellation,
 * spawn failure, success and a non-zero exit apart, in that order.
 */
#include "core/kopia/restore.h"

#include "core/kopia/snapshot_entries.h"

#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

#include "base/text.h"
#include "core/kopia/executor.h"

namespace zelvora::kopia {
namespace {

using base::trim;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The last `count` characters of UTF-8 text, never cutting a character apart.
std::string_view lastCharacters(std::string_view text, std::size_t count) {
  std::size_t pos = text.size();
  std::size_t seen = 0;
  while (pos > 0 && seen < count) {
    --pos;
    // Continuation bytes have the form 10xxxxxx, and every other byte begins a character. With
    // count 1 and text ending in a two-byte character, pos first steps over the continuation byte
    // and then stops on its lead byte, so both bytes are returned.
    if ((static_cast<unsigned char>(text[pos]) & 0xC0U) != 0x80U) {
      ++seen;  // a lead byte (or ASCII) starts one character
    }
  }
  return text.substr(pos);
}

// exitCode and stderrTail start empty; only a run that exited sets them.
KopiaRestoreError restoreError(const char* code, std::string message) {
  return KopiaRestoreError{.code = code, .message = std::move(message), .exitCode = {}, .stderrTail = {}};
}

}  // namespace

// The phase's name for JSON. The return after the switch is reached only by a value outside the
// four enumerators.
std::string_view phaseName(RestoreProgressPhase phase) noexcept {
  switch (phase) {
    case RestoreProgressPhase::started:
      return "started";
    case RestoreProgressPhase::progress:
      return "progress";
    case RestoreProgressPhase::completed:
      return "completed";
    case RestoreProgressPhase::error:
      return "error";
  }
  return "error";
}

nlohmann::json RestoreProgressEvent::toJson() const {
  // "percent" is present only when a percentage was read.
  nlohmann::json j{{"phase", phaseName(phase)}, {"message", message}};
  if (percent) {
    j["percent"] = *percent;
  }
  return j;
}

base::Error KopiaRestoreError::toError() const {
  // Details hold only the exit code and stderr that are set; with neither, null is passed instead
  // of an empty object.
  nlohmann::json details = nlohmann::json::object();
  if (exitCode) {
    details["exitCode"] = *exitCode;
  }
  if (stderrTail) {
    details["stderr"] = *stderrTail;
  }
  return base::Error::local(code, message, details.empty() ? nlohmann::json(nullptr) : std::move(details));
}

std::optional<double> parsePercent(std::string_view line) {
  // Tries each "(" in turn and skips any that does not start "<digits>[.<digits>]%)". So "(123
  // MB)" does not end the search, and the first "(" that matches decides.
  for (std::size_t open = line.find('('); open != std::string_view::npos; open = line.find('(', open + 1)) {
    std::size_t i = open + 1;
    const std::size_t numberStart = i;
    while (i < line.size() && isDigit(line[i])) {
      ++i;
    }
    // At least one digit must follow "(" directly.
    if (i == numberStart) {
      continue;
    }
    // A decimal part is taken only when a digit follows the dot, so "(12.%)" fails the '%' check
    // below.
    if (i + 1 < line.size() && line[i] == '.' && isDigit(line[i + 1])) {
      ++i;
      while (i < line.size() && isDigit(line[i])) {
        ++i;
      }
    }
    if (i + 1 >= line.size() || line[i] != '%' || line[i + 1] != ')') {
      continue;
    }
    double value = 0;
    // The matched digits are parsed, so "(12.5%)" gives 12.5.
    const auto [end, ec] = std::from_chars(line.data() + numberStart, line.data() + i, value);
    if (ec != std::errc{} || end != line.data() + i || !std::isfinite(value)) {
      return std::nullopt;  // the first match decides; an out-of-range number gives none
    }
    // Values are capped at 100, so "(150%)" gives 100. No sign is ever accepted, so there is no
    // lower bound to enforce.
    return value > 100.0 ? 100.0 : value;
  }
  return std::nullopt;
}

void RestoreOutput::onChunk(OutputStream stream, std::string_view chunk) {
  // Stdout and stderr each keep their own buffer.
  auto& buffer = stream == OutputStream::Stdout ? stdout_ : stderr_;
  buffer.emplace_back(chunk);
  // Once more than RESTORE_BUFFER_CHUNKS chunks are held, the oldest is dropped. The limit counts
  // chunks, not lines.
  if (buffer.size() > RESTORE_BUFFER_CHUNKS) {
    buffer.pop_front();
  }
  std::size_t start = 0;
  // Splits on '\r', where the engine redraws its line. "a\rb" yields events "a" and "b". A line
  // split across two chunks becomes two events.
  while (start <= chunk.size()) {
    const std::size_t cr = chunk.find('\r', start);
    const std::size_t end = cr == std::string_view::npos ? chunk.size() : cr;
    const std::string_view piece = trim(chunk.substr(start, end - start));
    // Empty pieces emit nothing, and neither does a missing handler. Every other piece becomes an
    // event, with or without a percentage.
    if (!piece.empty() && emit_) {
      emit_(RestoreProgressEvent{
          .phase = RestoreProgressPhase::progress, .message = std::string(piece), .percent = parsePercent(piece)});
    }
    if (cr == std::string_view::npos) {
      break;
    }
    start = cr + 1;
  }
}

std::string RestoreOutput::tail(OutputStream stream, std::size_t chunks) const {
  const auto& buffer = stream == OutputStream::Stdout ? stdout_ : stderr_;
  // Joins the last `chunks` buffered chunks with '\n', or all of them when fewer are buffered.
  const std::size_t from = buffer.size() > chunks ? buffer.size() - chunks : 0;
  std::string out;
  for (std::size_t i = from; i < buffer.size(); ++i) {
    if (i > from) {
      out.push_back('\n');
    }
    out += buffer[i];
  }
  return out;
}

std::expected<RestoreSnapshotResult, KopiaRestoreError> restoreSnapshot(const KopiaExecutor& executor,
                                                                         const RestoreSnapshotInput& input,
                                                                         const RestoreProgressHandler& onProgress) {
  const auto emit = [&](RestoreProgressPhase phase, std::string message, std::optional<double> percent = {}) {
    if (onProgress) {
      onProgress(RestoreProgressEvent{.phase = phase, .message = std::move(message), .percent = percent});
    }
  };
  // All three inputs are required; an empty one fails before anything runs.
  if (input.snapshotId.empty() || input.targetDir.empty() || input.configFile.empty()) {
    return std::unexpected(
        restoreError(KOPIA_RESTORE_FAILED, "restoreSnapshot: snapshotId / targetDir / configFile zorunlu"));
  }
  // Both stand as bare arguments after "restore": one that starts with "-"
  // would be read by kopia as an option (a snapshot id can come from a restore
  // request filed on the service).
  if (input.snapshotId.front() == '-' || input.targetDir.front() == '-') {
    return std::unexpected(
        restoreError(KOPIA_RESTORE_FAILED, "restoreSnapshot: snapshotId / targetDir '-' ile başlayamaz"));
  }

  std::vector<std::string> args{"--config-file", input.configFile, "snapshot", "restore"};
  // Without paths the whole snapshot is restored as "<id> <target>". With paths, entryArguments
  // builds the sources and target, and its error text is prefixed with "restoreSnapshot: ".
  if (input.paths.empty()) {
    args.insert(args.end(), {input.snapshotId, input.targetDir});
  } else {
    auto entries = entryArguments(input.snapshotId, input.paths, input.targetDir);
    if (!entries) return std::unexpected(restoreError(KOPIA_RESTORE_FAILED, "restoreSnapshot: " + entries.error().text));
    args.insert(args.end(), entries->sources.begin(), entries->sources.end());
    args.push_back(entries->target);
  }
  KopiaExecOptions options;
  options.password = input.repoPassword;
  // Cancelling through this handle comes back from the executor as KOPIA_CANCELLED, which is
  // handled below.
  options.cancel = input.cancel;

  RestoreOutput output(onProgress);
  // "started" is emitted before the run, so the handler sees it ahead of any progress event.
  emit(RestoreProgressPhase::started, "restore başlatılıyor");
  auto ran = executor.stream(args, options,
                             [&](OutputStream stream, std::string_view chunk) { output.onChunk(stream, chunk); });

  // Checked before the exit code, so a cancelled run is reported as cancelled whatever its exit
  // code.
  if (!ran && ran.error().code == KOPIA_CANCELLED) {
    emit(RestoreProgressPhase::error, "restore iptal edildi");
    return std::unexpected(restoreError(KOPIA_RESTORE_CANCELLED, "Kopia restore iptal edildi"));
  }
  // A failure without an exit code means kopia produced no exit status; causeText is used when
  // present, else the message.
  if (!ran && !ran.error().exitCode) {
    // kopia never ran: the system's reason when there is one.
    const auto& e = ran.error();
    std::string message = "Kopia spawn hatası: " + e.causeText.value_or(e.message);
    emit(RestoreProgressPhase::error, message);
    return std::unexpected(restoreError(KOPIA_RESTORE_SPAWN, std::move(message)));
  }
  // Reached only on success or with an exit code, so the dereference has a value.
  const int code = ran ? 0 : *ran.error().exitCode;
  RestoreSnapshotResult result{.exitCode = code,
                               .stdoutTail = output.tail(OutputStream::Stdout),
                               .stderrTail = output.tail(OutputStream::Stderr)};
  if (code == 0) {
    // The completion event always carries 100, whatever the last parsed percentage was.
    emit(RestoreProgressPhase::completed, "restore tamamlandı", 100.0);
    return result;
  }
  // The event shows only the last RESTORE_ERROR_STDERR_CHARS characters of stderr, cut on a
  // character boundary; the returned error carries the whole buffered tail.
  emit(RestoreProgressPhase::error, "Kopia exit " + std::to_string(code) + ": " +
                                        std::string(lastCharacters(result.stderrTail, RESTORE_ERROR_STDERR_CHARS)));
  KopiaRestoreError err = restoreError(KOPIA_RESTORE_FAILED, "Kopia restore başarısız (exit " + std::to_string(code) + ")");
  err.exitCode = code;
  err.stderrTail = std::move(result.stderrTail);
  return std::unexpected(std::move(err));
}

}  // namespace zelvora::kopia
