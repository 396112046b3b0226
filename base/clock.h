// Clock: the one source of "now" for logic with a business meaning (cron
// firings, heartbeats, unlock lock-outs and countdowns). Production code gets
// SystemClock; tests get ManualClock and advance it, so no test sleeps.
//
// Thread safety: both implementations may be called from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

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

class ManualClock final : public Clock {
 public:
  explicit ManualClock(time_point start = time_point{}) : now_(start) {}
  [[nodiscard]] time_point now() const override {
    std::lock_guard lock(mutex_);
    return now_;
  }
  bool sleepUntil(time_point deadline) override {
    std::unique_lock lock(mutex_);
    ++sleepers_;
    cv_.notify_all();
    const auto gen = generation_;
    cv_.wait(lock, [&] { return now_ >= deadline || generation_ != gen; });
    --sleepers_;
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
    {
      std::lock_guard lock(mutex_);
      now_ += by;
    }
    cv_.notify_all();
  }
  void set(time_point to) {
    {
      std::lock_guard lock(mutex_);
      now_ = to;
    }
    cv_.notify_all();
  }
  // Waits until at least `count` threads are blocked in sleepUntil (lets a test
  // advance time only once the code under test is waiting).
  void waitForSleepers(int count) {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return sleepers_ >= count; });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  time_point now_;
  unsigned long generation_ = 0;
  int sleepers_ = 0;
};

}  // namespace zelvora::base
