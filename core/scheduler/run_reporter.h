// RunReporter: the receiving end of the event channel. It takes the cron
// firings in the order they were sent and hands each to the handler the
// shell gives it (the run executor, which turns a firing into a real run on
// the service), on the reporter's own thread. Firings that come before the
// scheduler holds a session are dropped with a warning.
//
// Thread safety: start() and stop() from any one thread (the shell's start-up
// and shutdown); the handler runs on the reporter's thread and may block for
// the service calls that start a run, never for the run itself.
#pragma once

#include "core/scheduler/event_channel.h"
#include "core/scheduler/scheduler_state.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace zelvora::scheduler {

class RunReporter {
 public:
  using Handler = std::function<void(const SchedulerEvent&)>;

  // Starts the reporter loop on a thread of its own and returns at once.
  static std::unique_ptr<RunReporter> start(std::shared_ptr<SchedulerState> state, EventReceiver receiver,
                                            Handler handler);
  ~RunReporter();  // stop()
  RunReporter(const RunReporter&) = delete;
  RunReporter& operator=(const RunReporter&) = delete;

  // Ends the loop once the firing in hand (if any) was handed over. Idempotent.
  void stop();

 private:
  RunReporter(std::shared_ptr<SchedulerState> state, EventReceiver receiver, Handler handler);
  void loop();

  std::shared_ptr<SchedulerState> state_;
  EventReceiver receiver_;
  Handler handler_;
  std::atomic<bool> stopping_{false};
  std::thread loopThread_;
};

// Percent-encodes one URL path segment (everything but unreserved characters).
std::string encodePathSegment(std::string_view segment);

}  // namespace zelvora::scheduler
