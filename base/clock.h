// Clock: the one source of "now" for logic with a business meaning (cron
// firings, heartbeats, unlock lock-outs and countdowns). Production code gets
// SystemClock; tests get ManualClock and advance it, so no test sleeps.
//
// Thread safety: both implementations may be called from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>

namespace zelvora::base {

class Clock {
 public:
  using time_point = std::chrono::system_clock::time_point;
  using duration = std::chrono::system_clock::duration;

  virtual ~Clock() = default;
  [[nodiscard]] virtual time_point now() const = 0;
  // Blocks until now() >= deadline or wake() is called; returns now() >= deadline.
  // ManualClock returns when a test advances time past the deadline.
  virtual bool sleepUntil(time_point deadline) = 0;
  // Wakes every sleeper early (used on shutdown).
  virtual void wake() = 0;
};

class SystemClock final : public Clock {
 public:
  [[nodiscard]] time_point now() const override { return std::chrono::system_clock::now(); }
  bool sleepUntil(time_point deadline) override {
    std::unique_lock lock(mutex_);
    const auto gen = generation_;
    cv_.wait_until(lock, deadline, [&] { return generation_ != gen; });
    return now() >= deadline;
  }
  void wake() override {
    {
      std::lock_guard lock(mutex_);
      ++generation_;
    }
    cv_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  unsigned long generation_ = 0;
};

// Time moves only when a test says so. advance() and set() return once every
// sleeper whose deadline the new time reached has woken, so that a test can
// follow them with waitForSleepers() as a barrier: once the woken threads are
// asleep again, they have done what the new time asked of them ("not yet"
// checks after it are sound, not early).
class ManualClock final : public Clock {
 public:
  explicit ManualClock(time_point start = time_point{}) : now_(start) {}
  [[nodiscard]] time_point now() const override {
    std::lock_guard lock(mutex_);
    return now_;
  }
  bool sleepUntil(time_point deadline) override {
    std::unique_lock lock(mutex_);
    const auto sleeper = deadlines_.insert(deadline);
    cv_.notify_all();
    const auto gen = generation_;
    cv_.wait(lock, [&] { return now_ >= deadline || generation_ != gen; });
    deadlines_.erase(sleeper);
    cv_.notify_all();
    return now_ >= deadline;
  }
  void wake() override {
    {
      std::lock_guard lock(mutex_);
      ++generation_;
    }
    cv_.notify_all();
  }
  void advance(duration by) {
    std::unique_lock lock(mutex_);
    now_ += by;
    settle(lock);
  }
  void set(time_point to) {
    std::unique_lock lock(mutex_);
    now_ = to;
    settle(lock);
  }
  // Waits until at least `count` threads are blocked in sleepUntil (lets a test
  // advance time only once the code under test is waiting).
  void waitForSleepers(int count) {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return deadlines_.size() >= static_cast<std::size_t>(count); });
  }

 private:
  // Wakes the sleepers and waits until those whose deadline has come have left.
  void settle(std::unique_lock<std::mutex>& lock) {
    cv_.notify_all();
    cv_.wait(lock, [&] { return deadlines_.empty() || *deadlines_.begin() > now_; });
  }

  mutable std::mutex mutex_;
  std::condition_variable cv_;
  time_point now_;
  unsigned long generation_ = 0;
  std::multiset<time_point> deadlines_;  // one per thread in sleepUntil
};

}  // namespace zelvora::base
