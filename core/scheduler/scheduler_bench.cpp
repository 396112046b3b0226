// Figures of the scheduler: syncing a full job list (200 jobs) with their
// cron entries, computing next firings, and the delay between a firing's due
// instant and its event being on the channel.
#include "core/scheduler/commands.h"
#include "core/scheduler/testing/fake_service.h"

#include <benchmark/benchmark.h>

namespace zelvora::scheduler {
namespace {

using nlohmann::json;

const char* CRONS[] = {"0 0 22 * * *", "0 0 22 * * 1-5", "0 30 21 * * *", "0 0 */4 * * *",
                       "0 0 8 * * MON", "0 15 2 1 * *", "0 0 0 13 * FRI"};
const char* ZONES[] = {"Europe/Istanbul", "Europe/Berlin", "UTC", "America/New_York"};

std::string jobList(std::size_t count) {
  json data = json::array();
  for (std::size_t i = 0; i < count; ++i) {
    data.push_back({{"id", "bj_" + std::to_string(i)},
                    {"name", "Job " + std::to_string(i)},
                    {"type", "folder"},
                    {"status", "active"},
                    {"enabled", true},
                    {"schedule", {{"cron", CRONS[i % 7]}, {"timezone", ZONES[i % 4]}}}});
  }
  return json{{"data", data}, {"total", count}}.dump();
}

void BM_Sync200Jobs(benchmark::State& bench) {
  const auto body = jobList(200);
  testing::FakeService service([&](const testing::RecordedRequest&) {
    return testing::FakeService::Reply{200, body};
  });
  auto channel = makeEventChannel();
  SchedulerState state(channel.sender, std::make_shared<base::SystemClock>());
  (void)schedulerStart(state, json::object());
  const json args{{"apiBaseUrl", service.baseUrl()}, {"accessToken", "bench"}};
  for (auto _ : bench) {
    auto result = schedulerSyncFromApi(state, args);
    if (!result || *result != json(200)) bench.SkipWithError("sync failed");
  }
  bench.counters["jobs"] = 200;
}
BENCHMARK(BM_Sync200Jobs)->Unit(benchmark::kMillisecond);

void BM_NextFiring200(benchmark::State& bench) {
  std::vector<std::pair<base::CronSchedule, const date::time_zone*>> entries;
  for (std::size_t i = 0; i < 200; ++i) {
    entries.emplace_back(*base::CronSchedule::parse(CRONS[i % 7]), base::findZone(ZONES[i % 4]));
  }
  const auto now = std::chrono::system_clock::now();
  for (auto _ : bench) {
    for (const auto& [schedule, zone] : entries) {
      benchmark::DoNotOptimize(schedule.nextAfter(now, *zone));
    }
  }
}
BENCHMARK(BM_NextFiring200)->Unit(benchmark::kMicrosecond);

// From the due second of an every-second entry to the event on the channel,
// on the real clock.
void BM_DueToSentDelay(benchmark::State& bench) {
  auto clock = std::make_shared<base::SystemClock>();
  auto channel = makeEventChannel();
  CronScheduler scheduler(clock);
  (void)scheduler.start();
  std::mutex mutex;
  std::condition_variable sent;
  std::chrono::system_clock::time_point sentAt;
  bool fired = false;
  (void)scheduler.add("bj_bench", *base::CronSchedule::parse("* * * * * *"), nullptr, [&] {
    (void)channel.sender.send({"bj_bench", "Bench"});
    std::lock_guard lock(mutex);
    sentAt = std::chrono::system_clock::now();
    fired = true;
    sent.notify_all();
  });
  for (auto _ : bench) {
    std::unique_lock lock(mutex);
    fired = false;
    sent.wait(lock, [&] { return fired; });
    const auto due = std::chrono::floor<std::chrono::seconds>(sentAt);
    bench.SetIterationTime(std::chrono::duration<double>(sentAt - due).count());
    while (channel.receiver.tryReceive()) {
    }
  }
  scheduler.shutdown();
}
BENCHMARK(BM_DueToSentDelay)->UseManualTime()->Iterations(5)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zelvora::scheduler

BENCHMARK_MAIN();
