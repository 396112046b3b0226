/*
 * Keeps a running picture of an engine run. Each report overwrites only the fields it carries, and
 * the time left is extrapolated from the elapsed time and the percentage. apply() compares the
 * page-visible fields before and after the report, so the caller can skip pushes that change
 * nothing.
 */
#include "core/flows/work_progress.h"

#include <cmath>

namespace zelvora::flows {
namespace {

// Below this share of the work, or this long, the pace says too little.
constexpr double MIN_PERCENT_FOR_ESTIMATE = 1.0;
constexpr std::chrono::seconds MIN_ELAPSED_FOR_ESTIMATE{2};

template <typename T>
nlohmann::json orNull(const std::optional<T>& value) {
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

}  // namespace

void WorkProgress::restart(base::Clock::time_point now) {
  *this = WorkProgress{};
  started = now;
}

bool WorkProgress::apply(const kopia::EngineProgress& report, base::Clock::time_point now) {
  const WorkProgress before = *this;
  percent = report.percent;
  // A report lacking a value leaves the earlier one in place.
  if (report.bytesDone) bytesDone = report.bytesDone;
  if (report.bytesTotal) bytesTotal = report.bytesTotal;
  if (report.filesDone) filesDone = report.filesDone;
  if (report.filesTotal) filesTotal = report.filesTotal;
  if (!report.currentFile.empty()) currentFile = report.currentFile;
  const auto elapsed = now - started;
  // 100 percent or more means nothing is left. Below 1 percent or before 2 seconds, the earlier
  // estimate stays.
  if (report.percent >= 100.0) {
    secondsLeft = 0;
  } else if (report.percent >= MIN_PERCENT_FOR_ESTIMATE && elapsed >= MIN_ELAPSED_FOR_ESTIMATE) {
    const double seconds = std::chrono::duration<double>(elapsed).count();
    // Remaining time scales elapsed time by the share still to do. For example, 10 percent after
    // 20 s gives ceil(20 × 90 / 10) = 180 s.
    secondsLeft = static_cast<long>(std::ceil(seconds * (100.0 - report.percent) / report.percent));
  }
  // started is left out, since the page does not show it.
  return before.percent != percent || before.bytesDone != bytesDone || before.filesDone != filesDone ||
         before.currentFile != currentFile || before.secondsLeft != secondsLeft || before.bytesTotal != bytesTotal ||
         before.filesTotal != filesTotal;
}

nlohmann::json WorkProgress::toJson() const {
  return {{"percent", orNull(percent)},     {"bytesDone", orNull(bytesDone)}, {"bytesTotal", orNull(bytesTotal)},
          {"filesDone", orNull(filesDone)}, {"filesTotal", orNull(filesTotal)},
          {"currentFile", currentFile.empty() ? nlohmann::json(nullptr) : nlohmann::json(currentFile)},
          {"secondsLeft", orNull(secondsLeft)}};
}

}  // namespace zelvora::flows
