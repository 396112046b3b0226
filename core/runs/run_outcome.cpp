/*
 * Keeps a run's status by precedence while its sources report, and turns the gathered outcome into
 * the completion body the service receives, trimming texts to its limits. fail, warn and cancel
 * move the status one way only: success to warning to failed, and cancel overrides all of them.
 */
#include "core/runs/run_outcome.h"

namespace zelvora::runs {
namespace {

// Cut at a character boundary so the service always gets valid UTF-8.
std::string cut(const std::string& text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0U) == 0x80U) --end;
  return text.substr(0, end);
}

}  // namespace

void RunOutcome::fail(const std::string& code, const std::string& message) {
  ++errorCount;
  log.push_back(code + ": " + message);
  // The error fields keep the first failure; a later one is only counted and logged, and a
  // cancelled run stays cancelled.
  if (status == STATUS_FAILED || status == STATUS_CANCELLED) return;
  status = STATUS_FAILED;
  errorCode = code;
  errorMessage = message;
}

void RunOutcome::warn(const std::string& code, const std::string& message) {
  ++warningCount;
  log.push_back(code + ": " + message);
  // A warning names the run only while nothing else has: it never replaces a failure or a
  // cancellation, and a second warning keeps the first one's code.
  if (status != STATUS_SUCCESS) return;
  status = STATUS_WARNING;
  errorCode = code;
  errorMessage = message;
}

void RunOutcome::cancel() {
  // Overrides any earlier failure or warning, replacing its code and message.
  status = STATUS_CANCELLED;
  errorCode = "RUN_CANCELLED";
  errorMessage = "Çalıştırma durduruldu";
}

nlohmann::json completionBody(const RunOutcome& outcome, std::int64_t durationSec) {
  // A negative duration is sent as 0; the byte counts go as decimal strings and the other counts
  // as numbers.
  nlohmann::json body = {
      {"status", outcome.status},
      {"durationSec", durationSec < 0 ? 0 : durationSec},
      {"bytesProcessed", std::to_string(outcome.bytesProcessed)},
      {"bytesUploaded", std::to_string(outcome.bytesUploaded)},
      {"fileCount", outcome.fileCount},
      {"errorCount", outcome.errorCount},
      {"warningCount", outcome.warningCount},
  };
  // Only the first snapshot that has a service id goes in; snapshots that were never registered
  // are skipped.
  for (const auto& made : outcome.snapshots) {
    if (!made.serviceId.empty()) {
      body["snapshotId"] = made.serviceId;
      break;
    }
  }
  if (!outcome.errorCode.empty()) {
    body["errorCode"] = cut(outcome.errorCode, 50);
    body["errorMessage"] = cut(outcome.errorMessage, MAX_ERROR_MESSAGE);
  }
  if (!outcome.log.empty()) {
    std::string summary;
    for (const auto& line : outcome.log) {
      // Lines are taken whole and in order, and the first one that would overflow ends the
      // summary: with lines of 15,000 and 6,000 characters, only the first is sent (15,001 with
      // its newline). If the very first line is too long, no logSummary is sent.
      if (summary.size() + line.size() + 1 > MAX_LOG_SUMMARY) break;
      summary += line;
      summary += '\n';
    }
    if (!summary.empty()) body["logSummary"] = cut(summary, MAX_LOG_SUMMARY);
  }
  return body;
}

}  // namespace zelvora::runs
