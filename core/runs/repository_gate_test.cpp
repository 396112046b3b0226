#include "core/runs/repository_gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace zelvora::runs {
namespace {

using namespace std::chrono_literals;

// Whether `f` is still waiting a moment after it started (a guard against a
// hang, not a timing assertion: a waiting call never finishes by itself).
template <typename T>
bool waits(std::future<T>& f) { return f.wait_for(50ms) == std::future_status::timeout; }

TEST(RepositoryGate, RunsShareItAndACopyHasItAlone) {
  RepositoryGate gate;
  ASSERT_TRUE(gate.enterShared());
  ASSERT_TRUE(gate.enterShared());
  auto copy = std::async(std::launch::async, [&] { return gate.enterExclusive(); });
  EXPECT_TRUE(waits(copy)) << "the copy waits for the runs inside";
  // A run that arrives while the copy waits goes after it.
  auto late = std::async(std::launch::async, [&] { return gate.enterShared(); });
  EXPECT_TRUE(waits(late));
  gate.leaveShared();
  EXPECT_TRUE(waits(copy));
  gate.leaveShared();
  ASSERT_TRUE(copy.get());
  EXPECT_TRUE(gate.exclusiveHeld());
  EXPECT_TRUE(waits(late));
  gate.leaveExclusive();
  EXPECT_TRUE(late.get());
  gate.leaveShared();
}

TEST(RepositoryGate, ACancelledWaitEndsAndLetsOthersThrough) {
  RepositoryGate gate;
  ASSERT_TRUE(gate.enterShared());
  base::CancelToken stop;
  auto copy = std::async(std::launch::async, [&] { return gate.enterExclusive(&stop); });
  auto late = std::async(std::launch::async, [&] { return gate.enterShared(); });
  EXPECT_TRUE(waits(copy));
  stop.cancel();
  EXPECT_FALSE(copy.get());
  EXPECT_TRUE(late.get()) << "the run held back by the cancelled copy goes on";
  EXPECT_FALSE(gate.exclusiveHeld());

  // A run whose token is cancelled while a copy holds the gate stops waiting.
  gate.leaveShared();
  gate.leaveShared();
  ASSERT_TRUE(gate.enterExclusive());
  base::CancelToken runStop;
  auto run = std::async(std::launch::async, [&] { return gate.enterShared(&runStop); });
  EXPECT_TRUE(waits(run));
  runStop.cancel();
  EXPECT_FALSE(run.get());
  gate.leaveExclusive();
  base::CancelToken already;
  already.cancel();
  EXPECT_FALSE(gate.enterExclusive(&already)) << "a token cancelled beforehand never enters";
}

}  // namespace
}  // namespace zelvora::runs
