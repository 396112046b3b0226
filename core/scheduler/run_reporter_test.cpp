#include "core/scheduler/run_reporter.h"
#include "base/testing/refusing_port.h"
#include "base/testing/utc_time.h"

#include "core/log/log_capture.h"
#include "core/scheduler/commands.h"
#include "core/scheduler/testing/dev_service.h"
#include "core/scheduler/testing/fake_service.h"

#include <date/date.h>
#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace zelvora::scheduler {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::FakeService;
using testing::RecordedRequest;

std::chrono::system_clock::time_point at(const std::string& iso) { return base::testing::utcTime(iso); }

// A service that creates runs "run_1", "run_2" … and stamps every request
// with the test clock's time. Replies can be overridden per call kind.
class RunService {
 public:
  explicit RunService(base::Clock& clock)
      : clock_(clock), service_([this](const RecordedRequest& request) { return answer(request); }) {}

  void override(const std::string& kind, FakeService::Reply reply) {
    std::lock_guard lock(mutex_);
    overrides_[kind] = std::move(reply);
  }
  FakeService& service() { return service_; }
  // "create bj_1 @0", "heartbeat bj_1/run_1 @5" … (seconds since `origin`)
  std::vector<std::string> calls(base::Clock::time_point origin) {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& [text, when] : calls_) {
      out.push_back(text + " @" + std::to_string(std::chrono::duration_cast<std::chrono::seconds>(when - origin).count()));
    }
    return out;
  }

 private:
  FakeService::Reply answer(const RecordedRequest& request) {
    const std::string prefix = "/v1/backup-jobs/";
    std::string rest = request.target.substr(prefix.size());
    std::string kind;
    std::string text;
    if (rest.ends_with("/run")) {
      kind = "create";
      text = "create " + rest.substr(0, rest.size() - 4);
    } else {
      kind = rest.ends_with("/heartbeat") ? "heartbeat" : "complete";
      const auto slash = rest.find("/runs/");
      text = kind + " " + rest.substr(0, slash) + "/" +
             rest.substr(slash + 6, rest.rfind('/') - slash - 6);
    }
    std::lock_guard lock(mutex_);
    calls_.emplace_back(text, clock_.now());
    if (const auto it = overrides_.find(kind); it != overrides_.end()) return it->second;
    if (kind == "create") return {201, json{{"id", "run_" + std::to_string(++runs_)}, {"status", "running"}}.dump()};
    return {200, "{}"};
  }

  base::Clock& clock_;
  std::mutex mutex_;
  std::map<std::string, FakeService::Reply> overrides_;
  std::vector<std::pair<std::string, base::Clock::time_point>> calls_;
  int runs_ = 0;
  FakeService service_;
};

struct ReporterTest : ::testing::Test {
  const base::Clock::time_point origin = at("2024-06-01T19:00:00Z");
  std::shared_ptr<base::ManualClock> clock = std::make_shared<base::ManualClock>(origin);
  log::LogCapture logs;
  RunService runs{*clock};
  EventChannel channel = makeEventChannel();
  std::shared_ptr<SchedulerState> state = std::make_shared<SchedulerState>(channel.sender, clock);
  std::unique_ptr<RunReporter> reporter;

  void SetUp() override {
    state->setCredentials({runs.service().baseUrl(), base::SecretBytes::fromText("tok-7")});
    reporter = RunReporter::start(state, std::move(channel.receiver));
    ASSERT_TRUE(logs.waitFor("event_consumer: started, awaiting scheduler events"));
  }
  void fire(const std::string& id) { ASSERT_TRUE(channel.sender.send({id, "Job " + id})); }
};

TEST_F(ReporterTest, ARunIsCreatedKeptAliveAndCompleted) {
  fire("bj_1");
  ASSERT_TRUE(logs.waitFor("event_consumer: kopia exec stub (5s delay) job_id=bj_1"));
  clock->waitForSleepers(2);  // the work and its heartbeat
  clock->advance(4s);
  clock->advance(1s);
  ASSERT_TRUE(logs.waitFor("event_consumer: run completed job_id=bj_1 run_id=run_1"));

  EXPECT_EQ(runs.calls(origin), (std::vector<std::string>{"create bj_1 @0", "heartbeat bj_1/run_1 @5",
                                                          "complete bj_1/run_1 @5"}));
  const auto requests = runs.service().requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].body, R"({"triggeredBy":"schedule"})");
  EXPECT_EQ(requests[1].body, "{}");
  // The completion reports success with its counts in the service's forms:
  // byte counts as decimal texts, the file count an unsigned number, nothing
  // sent as null.
  const auto completion = json::parse(requests[2].body, nullptr, false);
  ASSERT_TRUE(completion.is_object()) << requests[2].body;
  EXPECT_EQ(completion["status"], "success");
  for (const auto* bytes : {"bytesProcessed", "bytesUploaded"}) {
    ASSERT_TRUE(completion.contains(bytes) && completion[bytes].is_string()) << bytes;
    const auto text = completion[bytes].get<std::string>();
    EXPECT_TRUE(!text.empty() && text.find_first_not_of("0123456789") == std::string::npos) << bytes << "=" << text;
  }
  EXPECT_TRUE(completion["fileCount"].is_number_unsigned());
  for (const auto& [member, value] : completion.items()) EXPECT_FALSE(value.is_null()) << member;
  for (const auto& request : requests) {
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.authorization, "Bearer tok-7");
    EXPECT_EQ(request.contentType, "application/json");
  }
  for (const auto* message : {"event_consumer: handling event job_id=bj_1 job_name=\"Job bj_1\"",
                              "event_consumer: run created job_id=bj_1 run_id=run_1"}) {
    EXPECT_EQ(logs.count(message), 1u) << message;
  }
  for (const auto& line : logs.lines()) EXPECT_EQ(line.find("tok-7"), std::string::npos) << line;
}

TEST_F(ReporterTest, TwoSimultaneousFiringsAreTwoIndependentRuns) {
  fire("bj_1");
  fire("bj_1");
  ASSERT_TRUE(logs.waitFor("event_consumer: kopia exec stub", 2));
  clock->waitForSleepers(4);
  clock->advance(5s);
  ASSERT_TRUE(logs.waitFor("event_consumer: run completed", 2));
  auto calls = runs.calls(origin);
  std::sort(calls.begin(), calls.end());
  EXPECT_EQ(calls, (std::vector<std::string>{"complete bj_1/run_1 @5", "complete bj_1/run_2 @5",
                                             "create bj_1 @0", "create bj_1 @0",
                                             "heartbeat bj_1/run_1 @5", "heartbeat bj_1/run_2 @5"}));
}

TEST_F(ReporterTest, FailedCreationStopsBeforeAnyHeartbeat) {
  runs.override("create", {404, R"({"error":{"code":"NOT_FOUND"}})"});
  fire("bj_404");
  ASSERT_TRUE(logs.waitFor("event_consumer: run create HTTP error"));
  EXPECT_EQ(logs.count(R"(event_consumer: run create HTTP error job_id=bj_404 status=404 body="{\"error\":{\"code\":\"NOT_FOUND\"}}")"), 1u)
      << logs.linesWith("run create")[0];

  runs.override("create", {201, R"({"run":{"id":"run_9"}})"});
  fire("bj_noid");
  ASSERT_TRUE(logs.waitFor("event_consumer: run response parse failed"));
  EXPECT_EQ(logs.count("event_consumer: run response parse failed job_id=bj_noid error=\"missing field `id`\""), 1u);

  // Further firings are handled as usual: the failures ended only their runs.
  runs.override("create", {201, "not json"});
  fire("bj_bad");
  ASSERT_TRUE(logs.waitFor("event_consumer: run response parse failed job_id=bj_bad"));
  EXPECT_EQ(runs.calls(origin), (std::vector<std::string>{"create bj_404 @0", "create bj_noid @0",
                                                          "create bj_bad @0"}));
  EXPECT_EQ(logs.count("run created"), 0u);
}

TEST_F(ReporterTest, HeartbeatAndCompletionFailuresAreLogged) {
  runs.override("heartbeat", {500, "down"});
  runs.override("complete", {409, R"({"error":"ALREADY_DONE"})"});
  fire("bj_2");
  ASSERT_TRUE(logs.waitFor("event_consumer: kopia exec stub"));
  clock->waitForSleepers(2);
  clock->advance(5s);
  ASSERT_TRUE(logs.waitFor("event_consumer: complete HTTP error")) << ::testing::PrintToString(logs.lines()) << ::testing::PrintToString(runs.calls(origin));
  EXPECT_EQ(logs.count("event_consumer: heartbeat HTTP non-2xx status=500"), 1u);
  EXPECT_EQ(logs.count(R"(event_consumer: complete HTTP error job_id=bj_2 run_id=run_1 status=409 body="{\"error\":\"ALREADY_DONE\"}")"), 1u);
}

TEST_F(ReporterTest, PathSegmentsFromOutsideAreEncoded) {
  runs.override("create", {201, R"({"id":"../../accounts/me"})"});
  fire("a/../b c");
  ASSERT_TRUE(logs.waitFor("event_consumer: kopia exec stub"));
  clock->waitForSleepers(2);
  clock->advance(5s);
  ASSERT_TRUE(logs.waitFor("event_consumer: run completed"));
  const auto requests = runs.service().requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].target, "/v1/backup-jobs/a%2F..%2Fb%20c/run");
  EXPECT_EQ(requests[2].target, "/v1/backup-jobs/a%2F..%2Fb%20c/runs/..%2F..%2Faccounts%2Fme/complete");
  EXPECT_EQ(encodePathSegment(".."), "%2E%2E");
}

TEST(Reporter, DropsFiringsBeforeAnySyncAndEndsWhenTheChannelCloses) {
  log::LogCapture logs;
  auto clock = std::make_shared<base::ManualClock>();
  auto channel = makeEventChannel();
  auto unrelated = makeEventChannel();
  auto state = std::make_shared<SchedulerState>(unrelated.sender, clock);
  auto reporter = RunReporter::start(state, std::move(channel.receiver));
  ASSERT_TRUE(channel.sender.send({"bj_early", "Erken"}));
  ASSERT_TRUE(logs.waitFor("event_consumer: no credentials yet, dropping event job_id=bj_early"));
  EXPECT_EQ(logs.count("handling event"), 0u);

  { auto last = std::move(channel.sender); }  // every sender gone
  ASSERT_TRUE(logs.waitFor("event_consumer: receiver closed, exiting"));
  reporter.reset();
}

TEST(Reporter, CreateNetworkErrorIsLogged) {
  log::LogCapture logs;
  auto clock = std::make_shared<base::ManualClock>();
  auto channel = makeEventChannel();
  auto state = std::make_shared<SchedulerState>(channel.sender, clock);
  const base::testing::RefusingPort refusing;
  state->setCredentials({refusing.url(), base::SecretBytes::fromText("t")});
  auto reporter = RunReporter::start(state, std::move(channel.receiver));
  ASSERT_TRUE(channel.sender.send({"bj_net", "Ağ"}));
  ASSERT_TRUE(logs.waitFor("event_consumer: run create network error job_id=bj_net error="));
}

TEST(ReporterAgainstTheService, AScheduledFiringBecomesACompletedRun) {
  auto& service = testing::DevService::shared();
  if (!service.built()) GTEST_SKIP() << service.problem();
  ASSERT_TRUE(service.available()) << service.problem();
  auto job = service.createJob("Akşam yedeği", "0 0 21 * * *");
  ASSERT_TRUE(job) << job.error();

  log::LogCapture logs;
  auto clock = std::make_shared<base::ManualClock>(at("2024-06-01T17:00:00Z"));
  auto channel = makeEventChannel();
  auto state = std::make_shared<SchedulerState>(channel.sender, clock);
  auto reporter = RunReporter::start(state, std::move(channel.receiver));
  ASSERT_TRUE(schedulerStart(*state, json::object()));
  auto synced = schedulerSyncFromApi(
      *state, json{{"apiBaseUrl", service.baseUrl()}, {"accessToken", service.accessToken()}});
  ASSERT_TRUE(synced) << synced.error().message;

  clock->set(at("2024-06-01T18:00:00Z"));  // 21:00 in Istanbul
  ASSERT_TRUE(logs.waitFor("event_consumer: kopia exec stub"));
  clock->waitForSleepers(3);  // the cron scheduler, the work, the heartbeat
  clock->advance(5s);
  ASSERT_TRUE(logs.waitFor("event_consumer: run completed job_id=" + *job))
      << ::testing::PrintToString(logs.lines());

  auto listed = service.call("GET", "/backup-jobs/" + *job + "/runs");
  ASSERT_TRUE(listed) << listed.error();
  const auto& list = listed->contains("data") ? (*listed)["data"] : *listed;
  ASSERT_EQ(list.size(), 1u) << listed->dump();
  EXPECT_EQ(list[0]["status"], "success") << listed->dump();
}

}  // namespace
}  // namespace zelvora::scheduler
