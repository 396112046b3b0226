// The send rate's token bucket on a clock that moves only when the test
// says so: what goes at once, when a sender that ran the bucket dry is let
// through, and that senders on several threads share one rate.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "engine/common/send_rate.h"

namespace zelvora::engine {
namespace {

using namespace std::chrono_literals;

// Counts senders let through, so the test can wait for the ones the clock
// released before it checks that the others still wait.
class Released {
 public:
  void add() {
    std::lock_guard lock(mutex_);
    ++count_;
    changed_.notify_all();
  }
  // At least `n` released (the bound only guards against a hang).
  int awaitAtLeast(int n) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, 30s, [&] { return count_ >= n; });
    return count_;
  }
  int count() {
    std::lock_guard lock(mutex_);
    return count_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int count_ = 0;
};

TEST(SendRate, ASenderWaitsUntilTheRateHasPaidForWhatItTook) {
  struct Case {
    const char* what;
    std::uint64_t rate, burst;
    std::chrono::milliseconds idleBefore;  // since the bucket was made full
    std::uint64_t first, second;           // taken one after the other
    std::chrono::milliseconds wait;        // for the second
  };
  const Case cases[] = {
      {"both fit in the full bucket", 1000, 1000, 0ms, 400, 600, 0ms},
      {"the second runs it dry by 500 bytes", 1000, 1000, 0ms, 400, 1100, 500ms},
      {"a piece larger than the bucket leaves a debt", 1000, 1000, 0ms, 0, 2500, 1500ms},
      {"idle time refills no more than the bucket", 1000, 1000, 10s, 1000, 3000, 3000ms},
      {"a fraction of a second's rate", 125000, 12500, 0ms, 12500, 25000, 200ms},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    base::ManualClock clock;
    SendRate rate(clock, c.rate, c.burst);
    clock.advance(c.idleBefore);
    rate.take(c.first);  // never waits here: the bucket is full
    std::atomic<bool> done{false};
    std::thread sender([&] {
      rate.take(c.second);
      done = true;
    });
    if (c.wait > 0ms) {
      clock.waitForSleepers(1);
      clock.advance(c.wait - 1ms);
      EXPECT_FALSE(done) << "let through 1 ms early";
      clock.advance(1ms);
    }
    sender.join();
    EXPECT_TRUE(done);
  }
}

TEST(SendRate, ParallelSendersShareOneRate) {
  // 1000 bytes a second, a bucket of 1000: four senders of 1000 bytes each
  // go one a second, whatever their order.
  base::ManualClock clock;
  SendRate rate(clock, 1000, 1000);
  Released released;
  std::vector<std::thread> senders;
  for (int i = 0; i < 4; ++i) {
    senders.emplace_back([&] {
      rate.take(1000);
      released.add();
    });
  }
  clock.waitForSleepers(3);
  EXPECT_EQ(released.count(), 1) << "only the full bucket goes at once";
  for (int second = 1; second <= 3; ++second) {
    clock.advance(999ms);
    EXPECT_EQ(released.count(), second) << "at " << second << " s less 1 ms";
    clock.advance(1ms);
    EXPECT_EQ(released.awaitAtLeast(second + 1), second + 1) << "at " << second << " s";
  }
  for (auto& s : senders) s.join();
}

TEST(SendRate, AWallClockSteppedBackIsNoDebt) {
  base::ManualClock clock(base::Clock::time_point{} + 24h);
  SendRate rate(clock, 1000, 1000);
  rate.take(1000);
  clock.set(base::Clock::time_point{} + 23h);  // an hour back
  std::thread sender([&] { rate.take(500); });
  clock.waitForSleepers(1);
  clock.advance(500ms);
  sender.join();  // half a second after the step, not an hour and a half
}

}  // namespace
}  // namespace zelvora::engine
