// Requests an attacker (or a broken client) sends: a burst of wrong sign-ins,
// bodies nested deep enough to exhaust a thread's stack, numbers too large to
// store, and reports on another account's runs. Each is refused with a clear
// error, changes nothing, and the service keeps answering.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <thread>

#include "service/api/restore_requests.h"
#include "service/http/router.h"
#include "service/storage/database.h"
#include "service/tests/test_service.h"

namespace zelvora::service::testing {
namespace {

using nlohmann::json;

constexpr std::uint64_t U64_MAX = 18'446'744'073'709'551'615ULL;

// `levels` arrays, one inside the other.
std::string nestedArrays(std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

TEST(HostileInput, ParallelWrongSignInsStopAtTheLimit) {
  constexpr int ATTEMPTS = 32;
  ServiceOptions options;
  options.loginMaxFailures = 5;
  TestService svc(options);
  svc.createAccount("hedef@ornek.com.tr");

  // Each client connects first, so that the sign-ins reach the service
  // together rather than in the order their connections happen to open.
  std::atomic<int> unauthorized{0};
  std::atomic<int> limited{0};
  std::barrier start(ATTEMPTS);
  std::vector<std::thread> clients;
  for (int i = 0; i < ATTEMPTS; ++i) {
    clients.emplace_back([&] {
      httplib::Client client("127.0.0.1", svc.port());
      client.set_keep_alive(true);
      const bool connected = client.Get("/v1/backup-jobs/presets") != nullptr;
      start.arrive_and_wait();
      if (!connected) return;
      const auto reply = client.Post("/v1/auth/login", R"({"email":"hedef@ornek.com.tr","password":"yanlis-parola"})",
                                     "application/json");
      if (reply && reply->status == 401) ++unauthorized;
      if (reply && reply->status == 429) ++limited;
    });
  }
  for (auto& client : clients) client.join();
  EXPECT_LE(unauthorized, options.loginMaxFailures);
  EXPECT_EQ(unauthorized + limited, ATTEMPTS);
  // The limit holds for the right password too.
  EXPECT_EQ(svc.post("/v1/auth/login", {{"email", "hedef@ornek.com.tr"}, {"password", "parola-123"}}).status, 429);
}

TEST(HostileInput, RefusedRequestsChangeNothingAndTheServiceStaysUp) {
  TestService svc;
  const auto owner = svc.createAccount("muhasebe@ornek.com.tr");
  const auto token = svc.login("muhasebe@ornek.com.tr");
  const auto intruder = svc.signedInAccount("baska@ornek.com.tr");

  const std::string job =
      "/v1/backup-jobs/" + svc.post("/v1/backup-jobs", folderJobBody("Belgeler"), token).body["id"].get<std::string>();
  const std::string run = job + "/runs/" + svc.post(job + "/run", json::object(), token).body["id"].get<std::string>();
  const std::string request = "/v1/restore-requests/" + svc.service().database().transaction([&](Connection& conn) {
    const auto now = svc.clock().now();
    return insertRestoreRequest(conn, {owner.accountId, "k0123456789abcdef", owner.userId, std::nullopt, std::nullopt,
                                       now, now + std::chrono::hours(24)});
  });
  ASSERT_EQ(svc.post(request + "/respond", {{"status", "accepted"}, {"notes", nullptr}}, token).status, 200);

  json snapshot = {{"source_path", "C:\\Belgeler"},     {"kopia_snapshot_id", "k1"},
                   {"manifest_hash", std::string(64, 'a')}, {"size_original", "3"},
                   {"size_compressed", "2"},            {"size_deduplicated", "1"},
                   {"file_count", U64_MAX},             {"provider_path", "repo/k1"},
                   {"started_at", "2026-05-01T10:00:00Z"}, {"completed_at", "2026-05-01T10:05:00Z"}};
  std::string deepJob = folderJobBody("Derin").dump();
  deepJob.insert(deepJob.size() - 1, ",\"metadata\":{\"a\":" + nestedArrays(300'000) + "}");
  const std::string deepLogin = "{\"email\":" + nestedArrays(300'000) + ",\"password\":\"x\"}";

  struct Case {
    const char* what;
    std::string path;
    std::string body;
    const std::string& token;
    int status;
    const char* code;
  };
  const Case cases[] = {
      {"deep sign-in", "/v1/auth/login", deepLogin, token, 400, "VALIDATION_ERROR"},
      {"deep job metadata", "/v1/backup-jobs", deepJob, token, 400, "VALIDATION_ERROR"},
      {"huge duration", run + "/complete", json{{"status", "success"}, {"durationSec", U64_MAX}}.dump(), token, 400,
       "VALIDATION_ERROR"},
      {"huge error count", run + "/complete", json{{"status", "failed"}, {"errorCount", U64_MAX}}.dump(), token, 400,
       "VALIDATION_ERROR"},
      {"huge file count", run + "/heartbeat", json{{"fileCount", U64_MAX}}.dump(), token, 400, "VALIDATION_ERROR"},
      {"huge float file count", run + "/heartbeat", "{\"fileCount\": 1e300}", token, 400, "VALIDATION_ERROR"},
      {"huge files restored", request + "/complete", json{{"files_restored", U64_MAX}}.dump(), token, 400,
       "VALIDATION_ERROR"},
      {"huge bytes restored", request + "/complete", json{{"bytes_restored", U64_MAX}}.dump(), token, 400,
       "VALIDATION_ERROR"},
      {"negative duration", request + "/complete", json{{"duration_ms", -1}}.dump(), token, 400, "VALIDATION_ERROR"},
      {"huge snapshot file count", "/v1/snapshots", snapshot.dump(), token, 400, "VALIDATION_ERROR"},
      {"heartbeat on another account's run", run + "/heartbeat", json{{"fileCount", 1}}.dump(), intruder, 404,
       "BACKUP_JOB_RUN_NOT_FOUND"},
      {"completion of another account's run", run + "/complete", json{{"status", "failed"}}.dump(), intruder, 404,
       "BACKUP_JOB_RUN_NOT_FOUND"},
  };
  for (const auto& c : cases) {
    auto reply = svc.send("POST", c.path, c.body, c.token);
    EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.raw.substr(0, 500);
    EXPECT_EQ(envelopeCode(reply), c.code) << c.what;
  }

  // Everything is as before, and the service still answers.
  auto runs = svc.get(job + "/runs", token).body["data"];
  ASSERT_EQ(runs.size(), 1U);
  EXPECT_EQ(runs[0]["status"], "running");
  EXPECT_TRUE(runs[0]["last_heartbeat_at"].is_null());
  EXPECT_TRUE(runs[0]["file_count"].is_null());
  EXPECT_EQ(svc.get(job, token).body["run_count_total"], 0);
  EXPECT_EQ(svc.get("/v1/restore-requests", token).body["items"][0]["status"], "accepted");
  EXPECT_EQ(svc.get("/v1/snapshots", token).body["data"].size(), 0U);
  EXPECT_EQ(svc.get("/v1/backup-jobs", token).body["total"], 1);

  // Free-form metadata nested to the limit (the body and metadata objects are
  // two of its levels) is still taken, and so is the largest count the page
  // can hold.
  std::string deepest = folderJobBody("Sınırda").dump();
  deepest.insert(deepest.size() - 1, ",\"metadata\":{\"a\":" + nestedArrays(MAX_JSON_DEPTH - 2) + "}");
  EXPECT_EQ(svc.send("POST", "/v1/backup-jobs", deepest, token).status, 201);
  EXPECT_EQ(svc.post(run + "/heartbeat", {{"fileCount", 9'007'199'254'740'991LL}}, token).body["file_count"],
            9'007'199'254'740'991LL);
}

}  // namespace
}  // namespace zelvora::service::testing
