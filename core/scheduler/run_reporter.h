// RunReporter: the receiving end of the event channel. For every firing it
// creates a run of the job on the service, keeps the run alive with a
// heartbeat every 5 seconds while the run's work lasts, and reports the run
// as completed. In this release the work is a 5-second placeholder that
// reports success with zero counts.
//
// Each event is handled on a thread of its own (runs of different jobs, and
// several runs of one job, overlap freely), with its own heartbeat thread.
// Events that arrive before the first sync has stored credentials are dropped
// with a warning. Nothing is retried; every failure ends in a log line.
//
// Heartbeats: the first is due one interval after the run was created. A
// heartbeat due no later than the end of the work is sent before the
// completion; none is sent after it.
//
// Thread safety: start() and stop() from any one thread (the shell's start-up
// and shutdown); the reporter's own threads do the rest.
#pragma once

#include "core/api/http_client.h"
#include "base/clock_signal.h"
#include "core/scheduler/event_channel.h"
#include "core/scheduler/scheduler_state.h"

#include <atomic>
#include <chrono>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace zelvora::scheduler {

struct ReporterOptions {
  // Time allowed for each service call (create, heartbeat, complete).
  std::chrono::milliseconds requestTimeout{30'000};
  // The placeholder work of a run.
  base::Clock::duration workDuration = std::chrono::seconds{5};
  // Between heartbeats; the first is due one interval after the run's creation.
  base::Clock::duration heartbeatInterval = std::chrono::seconds{5};
};

// {"status":"success","bytesProcessed":"0","bytesUploaded":"0","fileCount":0}
inline constexpr std::string_view PLACEHOLDER_COMPLETION_BODY =
    R"({"status":"success","bytesProcessed":"0","bytesUploaded":"0","fileCount":0})";

class RunReporter {
 public:
  // Starts the reporter loop on a thread of its own and returns at once.
  static std::unique_ptr<RunReporter> start(std::shared_ptr<SchedulerState> state,
                                            EventReceiver receiver, ReporterOptions options = {});
  ~RunReporter();  // stop()
  RunReporter(const RunReporter&) = delete;
  RunReporter& operator=(const RunReporter&) = delete;

  // Ends the loop and abandons runs in progress (requests in flight are
  // cancelled, no completion is sent). Idempotent.
  void stop();

 private:
  struct Run;

  RunReporter(std::shared_ptr<SchedulerState> state, EventReceiver receiver,
              ReporterOptions options);
  void loop();
  void handle(Run& run);
  void heartbeats(Run& run, base::Clock::time_point createdAt);
  void reapFinished();

  std::shared_ptr<SchedulerState> state_;
  EventReceiver receiver_;
  ReporterOptions options_;
  std::atomic<bool> stopping_{false};
  std::thread loopThread_;

  std::mutex runsMutex_;
  std::list<std::unique_ptr<Run>> runs_;
};

// Percent-encodes one URL path segment (everything but unreserved characters).
std::string encodePathSegment(std::string_view segment);

}  // namespace zelvora::scheduler
