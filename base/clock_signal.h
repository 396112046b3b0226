// ClockSignal: lets one thread wait on the Clock until a deadline and be
// interrupted by another thread without the interruption getting lost (a
// plain Clock::wake() that lands just before the waiter enters sleepUntil
// would be missed, and a ManualClock never reaches a far deadline by itself).
//
// Thread safety: one waiter thread at a time; signal() from any thread.
#pragma once

#include "base/clock.h"

#include <condition_variable>
#include <mutex>

namespace zelvora::base {

class ClockSignal {
 public:
  explicit ClockSignal(base::Clock& clock) : clock_(clock) {}
  ClockSignal(const ClockSignal&) = delete;
  ClockSignal& operator=(const ClockSignal&) = delete;

  enum class Wait { DeadlineReached, Signalled };

  // Sleeps until the clock reaches `deadline` or signal() is called; a signal
  // given while nobody waited is taken by the next wait.
  Wait waitUntil(base::Clock::time_point deadline) {
    while (true) {
      {
        std::lock_guard lock(mutex_);
        if (signalled_) {
          signalled_ = false;
          taken_.notify_all();
          return Wait::Signalled;
        }
        waiting_ = true;
      }
      const bool reached = clock_.sleepUntil(deadline);
      std::lock_guard lock(mutex_);
      waiting_ = false;
      if (signalled_) {
        signalled_ = false;
        taken_.notify_all();
        return Wait::Signalled;
      }
      if (reached) return Wait::DeadlineReached;
    }
  }

  // Raises the signal and, while the waiter sits in the clock's sleep, keeps
  // waking the clock until the waiter has taken it.
  void signal() {
    std::unique_lock lock(mutex_);
    signalled_ = true;
    while (signalled_ && waiting_) {
      lock.unlock();
      clock_.wake();
      lock.lock();
      taken_.wait_for(lock, std::chrono::milliseconds(1),
                      [&] { return !signalled_ || !waiting_; });
    }
  }

 private:
  base::Clock& clock_;
  std::mutex mutex_;
  std::condition_variable taken_;
  bool signalled_ = false;
  bool waiting_ = false;
};

}  // namespace zelvora::base
