// Fifty clients report heartbeats and completions of their runs at the same
// moment: no update is lost and no request fails with a 5xx.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <thread>

#include "service/tests/test_service.h"

namespace zelvora::service::testing {
namespace {

using nlohmann::json;

TEST(Concurrency, FiftyClientsLoseNoRunUpdate) {
  constexpr int CLIENTS = 50;
  constexpr int HEARTBEATS = 4;
  TestService svc;
  const auto token = svc.signedInAccount();
  // Two jobs, so `i % 2` splits the fifty runs 25 and 25; the totals read back later are summed
  // over both jobs.
  const std::string jobs[] = {
      "/v1/backup-jobs/" + svc.post("/v1/backup-jobs", folderJobBody("A"), token).body["id"].get<std::string>(),
      "/v1/backup-jobs/" + svc.post("/v1/backup-jobs", folderJobBody("B"), token).body["id"].get<std::string>(),
  };
  std::vector<std::string> runs;
  for (int i = 0; i < CLIENTS; ++i) {
    const auto& job = jobs[i % 2];
    // Runs are started one after another before any thread exists, so only the heartbeats and
    // completions race.
    runs.push_back(job + "/runs/" + svc.post(job + "/run", {{"triggeredBy", "schedule"}}, token).body["id"].get<std::string>());
  }

  std::atomic<int> serverErrors{0};
  std::atomic<int> otherFailures{0};
  // The barrier releases no thread until all fifty have arrived, so their requests start together.
  std::barrier start(CLIENTS);
  std::vector<std::thread> clients;
  for (int i = 0; i < CLIENTS; ++i) {
    clients.emplace_back([&, i] {
      start.arrive_and_wait();
      // Counts 5xx replies apart from other non-200 replies, so a server fault and a refusal fail
      // different expectations.
      auto check = [&](const HttpReply& reply) {
        if (reply.status >= 500) ++serverErrors;
        else if (reply.status != 200) ++otherFailures;
      };
      try {
        for (int beat = 1; beat <= HEARTBEATS; ++beat) {
          // bytesProcessed is beat*1000+i, so client 7's last beat sends "4007". Its leading digit
          // 4, checked below, shows the last heartbeat won.
          check(svc.post(runs[static_cast<std::size_t>(i)] + "/heartbeat",
                         {{"bytesProcessed", std::to_string(beat * 1000 + i)}, {"fileCount", beat}}, token));
        }
        // Clients 0, 5, …, 45 fail, which is 10 of 50, so 40 successes are expected.
        check(svc.post(runs[static_cast<std::size_t>(i)] + "/complete",
                       {{"status", i % 5 == 0 ? "failed" : "success"}}, token));
      } catch (const std::exception& e) {
        // Catching here keeps an exception from escaping the thread, which would call
        // std::terminate.
        ADD_FAILURE() << e.what();
        ++otherFailures;
      }
    });
  }
  for (auto& t : clients) t.join();
  EXPECT_EQ(serverErrors, 0);
  EXPECT_EQ(otherFailures, 0);

  int total = 0;
  int successes = 0;
  for (const auto& job : jobs) {
    auto body = svc.get(job, token).body;
    total += body["run_count_total"].get<int>();
    successes += body["run_count_success"].get<int>();
  }
  EXPECT_EQ(total, CLIENTS);
  EXPECT_EQ(successes, CLIENTS - CLIENTS / 5);
  auto listed = svc.get("/v1/backup-jobs/account/runs?limit=500", token).body;
  // limit=500 exceeds the fifty runs, so one page lists them all.
  ASSERT_EQ(listed["total"], CLIENTS);
  for (const auto& run : listed["data"]) {
    EXPECT_NE(run["status"], "running");
    const std::string bytes = run["bytes_processed"];
    EXPECT_EQ(bytes.substr(0, 1), std::to_string(HEARTBEATS)) << run.dump();
    EXPECT_EQ(run["file_count"], HEARTBEATS);
  }
}

}  // namespace
}  // namespace zelvora::service::testing
