/*
 * Tests FlowCore through CountFlow, the smallest flow: one step that runs caller-given work
 * without the lock and then raises a counter. The first test holds a step open with two latches,
 * showing that a second command is refused with FLOW_BUSY while the state stays readable and
 * pending. The second test feeds fractions to a progress callback and checks that every pushed
 * revision is higher than the last.
 */
#include "core/flows/flow_core.h"

#include <gtest/gtest.h>

#include <future>
#include <latch>

#include "core/flows/flow_test_support.h"

namespace zelvora::flows {
namespace {

struct CountState {
  int count = 0;
  int percent = 0;
  bool pending = false;
  [[nodiscard]] nlohmann::json toJson() const { return {{"count", count}, {"percent", percent}, {"pending", pending}}; }
};

// The smallest flow: one slow step that counts.
struct CountFlow {
  explicit CountFlow(StateSink sink) : core("count", std::move(sink)) {}
  FlowResult<CountState> count(const std::function<void()>& work = [] {}) {
    auto lock = core.lock();
    auto step = core.beginStep(lock);
    if (!step) return std::unexpected(step.error());
    core.state().pending = true;
    // The pending state is pushed and the lock released before the work runs, which lets the test
    // read the state and issue a second command meanwhile.
    step->outside(work);
    core.state().pending = false;
    ++core.state().count;
    return core.reply(lock, Route::Dashboard);
  }
  FlowCore<CountState> core;
};

TEST(FlowCore, ASecondCommandWhileAStepRunsIsRefusedAndChangesNothing) {
  testing::EventLog log;
  CountFlow flow(log.sink());
  // inside tells the test the step has begun; release lets the step finish.
  std::latch inside(1);
  std::latch release(1);
  auto first = std::async(std::launch::async, [&] {
    return flow.count([&] {
      inside.count_down();
      release.wait();
    });
  });
  // Waiting here makes the second command arrive while running_ is still true.
  inside.wait();
  // The state stays readable while the step works, and shows it pending.
  EXPECT_TRUE(flow.core.current().state.pending);
  auto refused = flow.count();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, FLOW_BUSY);
  EXPECT_EQ(refused.error().kind, base::ErrorKind::Local);
  release.count_down();
  auto done = first.get();
  ASSERT_TRUE(done);
  EXPECT_EQ(done->state.count, 1);
  EXPECT_EQ(done->toJson()["navigate"], "dashboard");
  // The next command runs.
  EXPECT_EQ(flow.count()->state.count, 2);
}

TEST(FlowCore, EveryPushCarriesANewerRevisionThanTheOneBefore) {
  testing::EventLog log;
  CountFlow flow(log.sink());
  const auto progress = flow.core.progress(&CountState::percent);
  flow.count([&] {
    // The initial percent is 0, so 0.0 and 0.001 (rounded to 0) push nothing; 0.25 pushes 25;
    // 0.251 gives 25.1+0.5, truncated to 25, so it is skipped; 0.5 and 1.0 push 50 and 100.
    for (double f : {0.0, 0.001, 0.25, 0.251, 0.5, 1.0}) progress(f);
  });
  const auto events = log.all();
  std::vector<int> percents;
  unsigned long last = 0;
  for (const auto& e : events) {
    EXPECT_EQ(e["flow"], "count");
    EXPECT_GT(e["state"]["revision"].get<unsigned long>(), last);
    last = e["state"]["revision"];
    percents.push_back(e["state"]["percent"]);
  }
  // The pending state, each new whole percentage once, and the reply's state.
  EXPECT_EQ(percents, (std::vector<int>{0, 25, 50, 100, 100}));
  // current() copies the state without pushing, so its revision equals the last pushed one.
  EXPECT_EQ(flow.core.current().revision, last);
}

}  // namespace
}  // namespace zelvora::flows
