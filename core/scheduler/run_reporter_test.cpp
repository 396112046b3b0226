#include "core/scheduler/run_reporter.h"

#include "core/log/log_capture.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

namespace zelvora::scheduler {
namespace {

// The firings the handler was given, in order.
struct Handled {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> jobIds;

  RunReporter::Handler handler() {
    return [this](const SchedulerEvent& event) {
      std::lock_guard lock(mutex);
      jobIds.push_back(event.jobId);
      changed.notify_all();
    };
  }
  bool waitFor(std::size_t n) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(20), [&] { return jobIds.size() >= n; });
  }
};

TEST(Reporter, DropsFiringsBeforeAnySyncThenHandsEachOverInOrder) {
  log::LogCapture logs;
  auto clock = std::make_shared<base::ManualClock>();
  auto channel = makeEventChannel();
  auto unrelated = makeEventChannel();
  auto state = std::make_shared<SchedulerState>(unrelated.sender, clock);
  Handled handled;
  auto reporter = RunReporter::start(state, std::move(channel.receiver), handled.handler());
  ASSERT_TRUE(channel.sender.send({"bj_early", "Erken"}));
  ASSERT_TRUE(logs.waitFor("event_consumer: no credentials yet, dropping event job_id=bj_early"));

  state->setCredentials({"http://127.0.0.1:9", base::SecretBytes::fromText("t")});
  for (const char* id : {"bj_1", "bj_2", "bj_1"}) ASSERT_TRUE(channel.sender.send({id, "İş"}));
  ASSERT_TRUE(handled.waitFor(3));
  EXPECT_EQ(handled.jobIds, (std::vector<std::string>{"bj_1", "bj_2", "bj_1"}));

  // Every sender gone: the loop ends by itself.
  { auto last = std::move(channel.sender); }
  ASSERT_TRUE(logs.waitFor("event_consumer: receiver closed, exiting"));
  reporter.reset();
}

TEST(Reporter, PathSegmentsFromOutsideAreEncoded) {
  EXPECT_EQ(encodePathSegment("a/../b c"), "a%2F..%2Fb%20c");
  EXPECT_EQ(encodePathSegment(".."), "%2E%2E");
  EXPECT_EQ(encodePathSegment("bj_01-x.y~z"), "bj_01-x.y~z");
}

}  // namespace
}  // namespace zelvora::scheduler
