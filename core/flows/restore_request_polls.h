// RestoreRequestPolls: the two timed reads of restore requests. While someone
// is signed in, the number of pending requests is read every 60 seconds for
// the navigation badge; while the restore-requests view is shown, its lists
// are due again every 30 seconds.
//
// One worker thread waits on the core's clock and does both, one after the
// other, so a slow read never overlaps the next: the next count is due 60
// seconds after the previous read ended. Signing out stops both at once and
// the count drops to 0; an answer that arrives for a session that has ended
// is dropped. A failed read keeps the last count.
//
// Thread safety: every method may be called from any thread. The callbacks
// run on the worker thread, never with the polls' lock held.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "base/clock.h"
#include "base/clock_signal.h"
#include "base/error.h"

namespace zelvora::flows {

class RestoreRequestPolls {
 public:
  static constexpr std::chrono::seconds COUNT_PERIOD{60};
  static constexpr std::chrono::seconds LIST_PERIOD{30};

  // The number of pending requests at the service.
  using CountRead = std::function<base::Result<std::int64_t>()>;
  // A new count (0 when signed out).
  using CountSink = std::function<void(std::int64_t count)>;
  // The view's lists are due again.
  using ListsDue = std::function<void()>;

  RestoreRequestPolls(base::Clock& clock, CountRead read, CountSink onCount, ListsDue onListsDue);
  ~RestoreRequestPolls();
  RestoreRequestPolls(const RestoreRequestPolls&) = delete;
  RestoreRequestPolls& operator=(const RestoreRequestPolls&) = delete;

  // Every change of the session: signed in reads the count at once (another
  // account may have signed in); signed out stops the polls.
  void sessionChanged(bool signedIn);
  // The view appeared (true) or went away (false); nested calls count.
  void viewShown(bool shown);
  // The count as last read; 0 when signed out or before the first answer.
  [[nodiscard]] std::int64_t count() const;

 private:
  void loop();

  base::Clock& clock_;
  CountRead read_;
  CountSink onCount_;
  ListsDue onListsDue_;
  base::ClockSignal signal_;

  mutable std::mutex mutex_;
  bool stopping_ = false;
  bool signedIn_ = false;
  std::uint64_t session_ = 0;  // grows with every session change
  int viewers_ = 0;
  std::int64_t count_ = 0;
  std::optional<std::int64_t> told_;  // the count the sink last got
  base::Clock::time_point countDue_{};
  base::Clock::time_point listDue_{};
  std::thread worker_;
};

}  // namespace zelvora::flows
