#include "core/scheduler/cron_scheduler.h"
#include "base/testing/utc_time.h"

#include <date/date.h>
#include <date/tz.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <sstream>

namespace zelvora::scheduler {
namespace {

using namespace std::chrono_literals;

std::chrono::system_clock::time_point at(const std::string& iso) { return base::testing::utcTime(iso); }

// Records each firing with the clock's time when it happened.
class Firings {
 public:
  explicit Firings(base::Clock& clock) : clock_(clock) {}
  CronScheduler::Callback callback(const std::string& key) {
    return [this, key] {
      std::lock_guard lock(mutex_);
      log_[key].push_back(clock_.now());
      changed_.notify_all();
    };
  }
  bool waitFor(const std::string& key, std::size_t n) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 20s, [&] { return log_[key].size() >= n; });
  }
  std::vector<base::Clock::time_point> of(const std::string& key) {
    std::lock_guard lock(mutex_);
    return log_[key];
  }

 private:
  base::Clock& clock_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, std::vector<base::Clock::time_point>> log_;
};

base::CronSchedule cron(const char* expression) { return *base::CronSchedule::parse(expression); }

struct CronSchedulerTest : ::testing::Test {
  std::shared_ptr<base::ManualClock> clock =
      std::make_shared<base::ManualClock>(at("2024-06-01T00:00:00Z"));
  Firings firings{*clock};
  CronScheduler scheduler{clock};
  void SetUp() override { ASSERT_TRUE(scheduler.start()); }
};

TEST_F(CronSchedulerTest, FiresAtTheDueInstantInTheEntrysZone) {
  const auto* istanbul = base::findZone("Europe/Istanbul");
  ASSERT_TRUE(scheduler.add("bj_a", cron("0 0 22 * * *"), istanbul, firings.callback("bj_a")));
  EXPECT_EQ(scheduler.nextFiring("bj_a"), at("2024-06-01T19:00:00Z"));

  // A probe due a second earlier is the barrier: its key sorts after every
  // job's, and entries due together fire in key order, so once it has fired
  // an early firing of bj_a would have been recorded.
  ASSERT_TRUE(scheduler.add("~probe", cron("59 59 18 * * *"), nullptr, firings.callback("~probe")));
  clock->set(at("2024-06-01T18:59:59Z"));
  ASSERT_TRUE(firings.waitFor("~probe", 1));
  EXPECT_TRUE(firings.of("bj_a").empty()) << "fired a second early";
  clock->set(at("2024-06-01T19:00:00Z"));
  ASSERT_TRUE(firings.waitFor("bj_a", 1));
  EXPECT_EQ(firings.of("bj_a").front(), at("2024-06-01T19:00:00Z"));
  EXPECT_EQ(scheduler.nextFiring("bj_a"), at("2024-06-02T19:00:00Z"));

  clock->set(at("2024-06-02T19:00:00Z"));
  ASSERT_TRUE(firings.waitFor("bj_a", 2));
  EXPECT_EQ(firings.of("bj_a").size(), 2u);
}

TEST_F(CronSchedulerTest, OneEntryPerKeyAndRemovedEntriesStaySilent) {
  auto first = scheduler.add("bj_a", cron("0 0 1 * * *"), nullptr, firings.callback("bj_a"));
  ASSERT_TRUE(first);
  // The same job again replaces its entry (a new identity) instead of adding
  // a second one.
  auto second = scheduler.add("bj_a", cron("0 0 3 * * *"), nullptr, firings.callback("bj_a"));
  ASSERT_TRUE(second);
  EXPECT_NE(*second, *first);
  EXPECT_EQ(scheduler.size(), 1u);
  ASSERT_TRUE(scheduler.add("bj_gone", cron("0 0 2 * * *"), nullptr, firings.callback("bj_gone")));
  EXPECT_TRUE(scheduler.remove("bj_gone"));
  EXPECT_FALSE(scheduler.remove("bj_gone"));
  // A later entry is the barrier: once it has fired, everything due before
  // it has been handled.
  ASSERT_TRUE(scheduler.add("probe", cron("0 0 4 * * *"), nullptr, firings.callback("probe")));

  clock->set(at("2024-06-01T05:00:00Z"));
  ASSERT_TRUE(firings.waitFor("probe", 1));
  ASSERT_TRUE(firings.waitFor("bj_a", 1));
  EXPECT_EQ(firings.of("bj_a").size(), 1u);
  EXPECT_TRUE(firings.of("bj_gone").empty());
}

TEST_F(CronSchedulerTest, AJumpOverManyFiringsFiresOnceThenResumes) {
  ASSERT_TRUE(scheduler.add("bj_m", cron("0 * * * * *"), nullptr, firings.callback("bj_m")));
  clock->advance(10min);  // ten due minutes at once, e.g. after a suspend
  ASSERT_TRUE(firings.waitFor("bj_m", 1));
  EXPECT_EQ(scheduler.nextFiring("bj_m"), at("2024-06-01T00:11:00Z"));
  clock->advance(1min);
  ASSERT_TRUE(firings.waitFor("bj_m", 2));
  EXPECT_EQ(firings.of("bj_m").size(), 2u);
}

TEST_F(CronSchedulerTest, ShutdownStopsFiringAndRefusesEntries) {
  ASSERT_TRUE(scheduler.add("bj_a", cron("0 0 1 * * *"), nullptr, firings.callback("bj_a")));
  scheduler.shutdown();
  clock->set(at("2024-06-02T00:00:00Z"));
  EXPECT_EQ(scheduler.size(), 0u);
  const auto refused = scheduler.add("bj_b", cron("0 0 1 * * *"), nullptr, firings.callback("bj_b"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "SchedulerShutdown");
  EXPECT_FALSE(scheduler.start());
  scheduler.shutdown();  // idempotent
  EXPECT_TRUE(firings.of("bj_a").empty());
}

}  // namespace
}  // namespace zelvora::scheduler
