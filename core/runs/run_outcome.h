// RunOutcome: what a run did, gathered while it works, and the completion
// body the service receives from it. A run is "success" only when every
// source was backed up whole; "warning" when something was left out or not
// recorded (the log summary says what); "failed" with the first error's code
// and message when a source could not be backed up at all; "cancelled" when
// it was stopped.
//
// Thread safety: plain values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zelvora::runs {

inline constexpr std::size_t MAX_ERROR_MESSAGE = 4000;
inline constexpr std::size_t MAX_LOG_SUMMARY = 20000;

inline constexpr const char* STATUS_SUCCESS = "success";
inline constexpr const char* STATUS_WARNING = "warning";
inline constexpr const char* STATUS_FAILED = "failed";
inline constexpr const char* STATUS_CANCELLED = "cancelled";

// A snapshot the run made: kopia's id, its folder, the service's id once it
// was registered.
struct MadeSnapshot {
  std::string kopiaId;
  std::string source;
  std::string serviceId;
};

struct RunOutcome {
  std::string status = STATUS_SUCCESS;
  std::uint64_t bytesProcessed = 0;  // source bytes read
  std::uint64_t bytesUploaded = 0;   // bytes the run added to the repository
  std::uint64_t fileCount = 0;
  std::uint64_t errorCount = 0;
  std::uint64_t warningCount = 0;
  std::string errorCode;  // the first error's (or, without one, the first warning's)
  std::string errorMessage;
  std::vector<std::string> log;  // lines of the log summary
  std::vector<MadeSnapshot> snapshots;

  // A source failed: the run is failed, the first failure names it.
  void fail(const std::string& code, const std::string& message);
  // Something was left out or not recorded: a warning unless already failed.
  void warn(const std::string& code, const std::string& message);
  void cancel();
};

// The completion body: status, durationSec, the counts as the service takes
// them (bytes as decimal strings), the first snapshot's service id, the error
// code and message (failed or warning), the log summary; members without a
// value are left out. Texts are cut to the service's limits.
nlohmann::json completionBody(const RunOutcome& outcome, std::int64_t durationSec);

}  // namespace zelvora::runs
