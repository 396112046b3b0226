#include "core/scheduler/commands.h"
#include "base/testing/refusing_port.h"
#include "base/testing/utc_time.h"

#include "core/log/log_capture.h"
#include "core/scheduler/testing/dev_service.h"
#include "core/scheduler/testing/fake_service.h"

#include <date/date.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace zelvora::scheduler {
namespace {

using nlohmann::json;
using testing::FakeService;

std::chrono::system_clock::time_point at(const std::string& iso) { return base::testing::utcTime(iso); }

json jobJson(const std::string& id, bool enabled = true, const std::string& status = "active",
             json schedule = {{"cron", "0 0 22 * * *"}, {"timezone", "Europe/Istanbul"}}) {
  return {{"id", id}, {"name", "Job " + id}, {"type", "folder"}, {"status", status},
          {"enabled", enabled}, {"schedule", std::move(schedule)}};
}

std::string listBody(const std::vector<json>& jobs) {
  return json{{"data", jobs}, {"total", jobs.size()}}.dump();
}

// A fake job list whose reply each test sets.
class JobList {
 public:
  JobList()
      : service_([this](const testing::RecordedRequest&) {
          std::lock_guard lock(mutex_);
          return reply_;
        }) {}
  void reply(int status, std::string body) {
    std::lock_guard lock(mutex_);
    reply_ = {status, std::move(body)};
  }
  void jobs(const std::vector<json>& jobs) { reply(200, listBody(jobs)); }
  FakeService& service() { return service_; }

 private:
  std::mutex mutex_;
  FakeService::Reply reply_{200, R"({"data":[],"total":0})"};
  FakeService service_;
};

struct CommandsTest : ::testing::Test {
  std::shared_ptr<base::ManualClock> clock =
      std::make_shared<base::ManualClock>(at("2024-06-01T00:00:00Z"));
  EventChannel channel = makeEventChannel();
  std::shared_ptr<SchedulerState> state =
      std::make_shared<SchedulerState>(channel.sender, clock);
  log::LogCapture logs;

  json status() { return *schedulerStatus(*state, json::object()); }
  CommandResult sync(const std::string& baseUrl, const std::string& token = "token-1") {
    return schedulerSyncFromApi(*state, json{{"apiBaseUrl", baseUrl}, {"accessToken", token}});
  }
  std::optional<std::chrono::sys_seconds> nextFiring(const std::string& id) {
    return state->withScheduler([&](CronScheduler* s) {
      return s ? s->nextFiring(id) : std::nullopt;
    });
  }
  std::vector<std::string> sortedIds() {
    auto ids = status()["job_ids"].get<std::vector<std::string>>();
    std::sort(ids.begin(), ids.end());
    return ids;
  }
};

TEST_F(CommandsTest, StatusStartAndStop) {
  EXPECT_EQ(status(), json::parse(R"({"running":false,"job_count":0,"job_ids":[]})"));

  // Stop without a scheduler: null, and nothing logged.
  EXPECT_EQ(*schedulerStop(*state, json::object()), json(nullptr));
  EXPECT_TRUE(logs.lines().empty());
  EXPECT_EQ(status()["running"], false);

  EXPECT_EQ(*schedulerStart(*state, json::object()), json(nullptr));
  EXPECT_EQ(logs.count("backup-jobs scheduler started"), 1u);
  EXPECT_EQ(status()["running"], true);
  EXPECT_EQ(*schedulerStop(*state, json::object()), json(nullptr));
  EXPECT_EQ(logs.count("backup-jobs scheduler stopped"), 1u);
  EXPECT_EQ(status()["running"], false);
}

TEST_F(CommandsTest, SyncAsksTheSameUrlWhateverTrailingSlashesAndKeepsCredentials) {
  JobList list;
  list.jobs({jobJson("bj_1", false)});
  for (const std::string suffix : {"", "/", "///"}) {
    ASSERT_TRUE(sync(list.service().baseUrl() + suffix)) << suffix;
  }
  const auto requests = list.service().requests();
  ASSERT_EQ(requests.size(), 3u);
  for (const auto& request : requests) {
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/v1/backup-jobs?enabled=true&limit=200");
    EXPECT_EQ(request.authorization, "Bearer token-1");
  }
  const auto credentials = state->credentials();
  ASSERT_TRUE(credentials);
  EXPECT_EQ(credentials->baseUrl, list.service().baseUrl());
  EXPECT_EQ(base::revealText(credentials->accessToken), "token-1");
  // The token is never written to the log.
  for (const auto& line : logs.lines()) EXPECT_EQ(line.find("token-1"), std::string::npos) << line;
}

TEST_F(CommandsTest, SyncBeforeStartRegistersIneligibleJobsButRefusesEligibleOnes) {
  JobList list;
  list.jobs({jobJson("bj_off", false), jobJson("bj_draft", true, "draft")});
  auto result = sync(list.service().baseUrl());
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(*result, json(0));
  EXPECT_EQ(sortedIds(), (std::vector<std::string>{"bj_draft", "bj_off"}));

  list.jobs({jobJson("bj_off", false), jobJson("bj_on"), jobJson("bj_after")});
  result = sync(list.service().baseUrl(), "token-2");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code, "SCHEDULER_NOT_STARTED");
  EXPECT_EQ(result.error().message, "Scheduler henüz başlatılmadı");
  EXPECT_EQ(base::revealText(state->credentials()->accessToken), "token-2");
  // bj_draft left the list; bj_off (before the eligible job) is registered.
  EXPECT_EQ(sortedIds(), (std::vector<std::string>{"bj_off"}));
  EXPECT_EQ(logs.count("removed from scheduler job_id=bj_draft"), 1u);
}

TEST_F(CommandsTest, SyncSchedulesEachJobInItsZoneWithTheDefaultForUnreadableSchedules) {
  ASSERT_TRUE(schedulerStart(*state, json::object()));
  JobList list;
  list.jobs({jobJson("bj_null", true, "active", nullptr),
             jobJson("bj_berlin", true, "active",
                     {{"cron", "0 30 2 * * *"}, {"timezone", "Europe/Berlin"}}),
             jobJson("bj_pair", true, "active", json::array({"0 0 8 * * 1", "Europe/Istanbul"})),
             jobJson("bj_mars", true, "active",
                     {{"cron", "0 0 22 * * *"}, {"timezone", "Mars/Olympus"}}),
             // The barrier: due with the 19:00 UTC firings, its id sorts after
             // every other, and entries due together fire in id order.
             jobJson("~probe", true, "active", {{"cron", "0 0 19 * * *"}, {"timezone", "UTC"}})});
  auto result = sync(list.service().baseUrl());
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(*result, json(5));
  EXPECT_EQ(state->job("bj_null")->schedule,
            (ScheduleConfig{"0 0 22 * * *", "Europe/Istanbul"}));
  // 22:00 in Istanbul is 19:00 UTC; 02:30 in Berlin (summer) is 00:30 UTC.
  EXPECT_EQ(nextFiring("bj_null"), at("2024-06-01T19:00:00Z"));
  EXPECT_EQ(nextFiring("bj_berlin"), at("2024-06-01T00:30:00Z"));
  EXPECT_EQ(nextFiring("bj_pair"), at("2024-06-03T05:00:00Z"));  // Monday 08:00 +03
  // An unknown zone falls back to Istanbul, with a warning.
  EXPECT_EQ(nextFiring("bj_mars"), at("2024-06-01T19:00:00Z"));
  EXPECT_EQ(logs.count("unknown time zone, using default job_id=bj_mars timezone=Mars/Olympus"), 1u);

  // A firing puts the job on the event channel; bj_pair (Monday) is not due.
  clock->set(at("2024-06-01T19:00:00Z"));
  std::vector<std::string> fired;
  for (auto event = channel.receiver.receive(); event && event->jobId != "~probe"; event = channel.receiver.receive()) {
    fired.push_back(event->jobId + "/" + event->jobName);
  }
  EXPECT_EQ(fired, (std::vector<std::string>{"bj_berlin/Job bj_berlin", "bj_mars/Job bj_mars",
                                             "bj_null/Job bj_null"}));
  EXPECT_FALSE(channel.receiver.tryReceive());
}

TEST_F(CommandsTest, LaterSyncsReplaceRemoveAndPauseEntries) {
  ASSERT_TRUE(schedulerStart(*state, json::object()));
  JobList list;
  list.jobs({jobJson("bj_keep"), jobJson("bj_gone"), jobJson("bj_pause")});
  ASSERT_EQ(*sync(list.service().baseUrl()), json(3));

  list.jobs({jobJson("bj_keep", true, "active",
                     {{"cron", "0 0 1 * * *"}, {"timezone", "UTC"}}),
             jobJson("bj_pause", false)});
  ASSERT_EQ(*sync(list.service().baseUrl()), json(1));
  EXPECT_EQ(logs.count("removed from scheduler job_id=bj_gone"), 1u);
  EXPECT_EQ(sortedIds(), (std::vector<std::string>{"bj_keep", "bj_pause"}));
  // One entry per job: the new schedule replaced the old one; the removed and
  // the paused job fire no more.
  EXPECT_EQ(state->withScheduler([](CronScheduler* s) { return s->size(); }), 1u);
  EXPECT_EQ(nextFiring("bj_keep"), at("2024-06-01T01:00:00Z"));
  EXPECT_FALSE(nextFiring("bj_gone"));
  EXPECT_FALSE(nextFiring("bj_pause"));

  // A restart replaces the scheduler and shuts the old one down: its entries
  // never fire, and the new one is empty until the next sync.
  ASSERT_TRUE(schedulerStart(*state, json::object()));
  EXPECT_FALSE(nextFiring("bj_keep"));
  EXPECT_EQ(status()["job_count"], 2);
  // The barrier: the next sync brings only a probe due after bj_keep's old
  // firing time; by the time it fires, a carried-over bj_keep would have fired
  // before it on the same thread.
  list.jobs({jobJson("~probe", true, "active", {{"cron", "0 0 2 * * *"}, {"timezone", "UTC"}})});
  ASSERT_EQ(*sync(list.service().baseUrl()), json(1));
  clock->set(at("2024-06-02T00:00:00Z"));
  auto first = channel.receiver.receive();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->jobId, "~probe");
  ASSERT_TRUE(schedulerStop(*state, json::object()));
  EXPECT_FALSE(channel.receiver.tryReceive());
}

TEST_F(CommandsTest, SyncFailuresGiveTheirMessages) {
  ASSERT_TRUE(schedulerStart(*state, json::object()));
  JobList list;

  // A five-field cron stops the walk; jobs before it are scheduled.
  list.jobs({jobJson("bj_first"),
             jobJson("bj_five", true, "active",
                     {{"cron", "0 22 * * *"}, {"timezone", "Europe/Istanbul"}}),
             jobJson("bj_last")});
  auto result = sync(list.service().baseUrl());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "Cron parse hatası: bj_five: ParseSchedule");
  EXPECT_TRUE(nextFiring("bj_first"));
  EXPECT_FALSE(nextFiring("bj_last"));
  EXPECT_EQ(sortedIds(), (std::vector<std::string>{"bj_first"}));

  // One item without "type" fails the whole list; the registry is untouched.
  json typeless = jobJson("bj_x");
  typeless.erase("type");
  list.jobs({jobJson("bj_y"), typeless});
  result = sync(list.service().baseUrl());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code, "API_RESPONSE_PARSE");
  EXPECT_EQ(result.error().message, "API yanıt parse hatası: data[1]: missing field `type`");
  EXPECT_EQ(sortedIds(), (std::vector<std::string>{"bj_first"}));

  list.reply(401, R"({"error":{"code":"UNAUTHORIZED"}})");
  result = sync(list.service().baseUrl());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, R"(API HTTP 401 Unauthorized: {"error":{"code":"UNAUTHORIZED"}})");

  list.reply(200, "<html>");
  EXPECT_TRUE(sync(list.service().baseUrl()).error().message.starts_with("API yanıt parse hatası: "));

  // Nothing listens there.
  const base::testing::RefusingPort refusing;
  result = sync(refusing.url());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code, "API_CALL_FAILED");
  EXPECT_TRUE(result.error().message.starts_with("API çağrı hatası: ")) << result.error().message;
  EXPECT_EQ(state->credentials()->baseUrl, refusing.url());

  for (const auto& args : {json::object(), json{{"apiBaseUrl", "http://x"}},
                           json{{"apiBaseUrl", 5}, {"accessToken", "t"}}, json(nullptr)}) {
    result = schedulerSyncFromApi(*state, args);
    ASSERT_FALSE(result) << args;
    EXPECT_EQ(result.error().code, "INVALID_ARGUMENTS") << args;
  }
}

TEST_F(CommandsTest, OnlyTheFirst200JobsCount) {
  ASSERT_TRUE(schedulerStart(*state, json::object()));
  JobList list;
  std::vector<json> jobs;
  for (int i = 0; i < 201; ++i) jobs.push_back(jobJson("bj_" + std::to_string(1000 + i)));
  // bj_1200 was registered earlier; a list that pushes it past 200 drops it.
  list.jobs({jobJson("bj_1200")});
  ASSERT_EQ(*sync(list.service().baseUrl()), json(1));
  list.jobs(jobs);
  ASSERT_EQ(*sync(list.service().baseUrl()), json(200));
  EXPECT_EQ(status()["job_count"], 200);
  EXPECT_FALSE(state->job("bj_1200"));
  EXPECT_FALSE(nextFiring("bj_1200"));
  EXPECT_EQ(logs.count("removed from scheduler job_id=bj_1200"), 1u);
}

TEST(CommandsAgainstTheService, SyncsTheAccountsEnabledJobs) {
  auto& service = testing::DevService::shared();
  if (!service.built()) GTEST_SKIP() << service.problem();
  ASSERT_TRUE(service.available()) << service.problem();
  auto daily = service.createJob("Günlük", "0 0 22 * * *");
  ASSERT_TRUE(daily) << daily.error();
  auto paused = service.createJob("Durduruldu", "0 0 23 * * *", "Europe/Istanbul", false);
  ASSERT_TRUE(paused) << paused.error();

  auto clock = std::make_shared<base::ManualClock>(at("2024-06-01T00:00:00Z"));
  auto channel = makeEventChannel();
  SchedulerState state(channel.sender, clock);
  ASSERT_TRUE(schedulerStart(state, json::object()));
  auto result = schedulerSyncFromApi(
      state, json{{"apiBaseUrl", service.baseUrl() + "/"}, {"accessToken", service.accessToken()}});
  ASSERT_TRUE(result) << result.error().message;
  // Other tests add jobs of their own to the shared account: every scheduled
  // job has exactly one entry, and the paused one none.
  EXPECT_EQ(*result, json(state.withScheduler([](CronScheduler* s) { return s->size(); })));
  EXPECT_TRUE(state.job(*daily));
  EXPECT_EQ(state.withScheduler([&](CronScheduler* s) { return s->nextFiring(*daily); }),
            at("2024-06-01T19:00:00Z"));
  EXPECT_FALSE(state.withScheduler([&](CronScheduler* s) { return s->nextFiring(*paused); }));

  // A wrong token is refused by the service.
  result = schedulerSyncFromApi(
      state, json{{"apiBaseUrl", service.baseUrl()}, {"accessToken", "not-a-token"}});
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().message.starts_with("API HTTP 401 Unauthorized: "))
      << result.error().message;
}

}  // namespace
}  // namespace zelvora::scheduler
