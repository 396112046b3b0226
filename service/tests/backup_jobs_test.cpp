// Backup jobs and their runs over HTTP: creation with next_run_at, the list's
// filters and total, updates, pause and resume, and the run life cycle that
// keeps the job's counters.
#include <gtest/gtest.h>

#include "service/tests/test_service.h"

namespace zelvora::service::testing {
namespace {

using nlohmann::json;
using std::chrono::hours;
using std::chrono::seconds;

// Collects the job names from a list response's "data" array in order, so comparing them also
// checks the sort order.
json names(const json& list) {
  json out = json::array();
  for (const auto& job : list["data"]) out.push_back(job["name"]);
  return out;
}

TEST(BackupJobs, CreateAnswersTheStoredJobWithItsNextRun) {
  TestService svc;
  const auto token = svc.signedInAccount();
  // The default folder job body is used; the expectations below depend on its schedule.
  json body = folderJobBody("Belgeler");
  body["tags"] = {"ofis"};
  auto created = svc.post("/v1/backup-jobs", body, token);
  ASSERT_EQ(created.status, 201) << created.raw;
  const auto& job = created.body;
  EXPECT_EQ(job["name"], "Belgeler");
  EXPECT_EQ(job["enabled"], true);
  EXPECT_EQ(job["status"], "active");
  EXPECT_EQ(job["tags"], json({"ofis"}));
  EXPECT_EQ(job["run_count_total"], 0);
  EXPECT_TRUE(job["last_run_at"].is_null());
  EXPECT_EQ(job["encryption"], json({{"algo", "aes256-gcm"}, {"kdf", "argon2id-master"}}));
  // 09:00Z is 12:00 in Istanbul; the next 19:00 there is 16:00Z.
  EXPECT_EQ(job["next_run_at"], "2026-06-01T16:00:00.000Z");
  // Fetching the single job returns exactly the object that create answered.
  EXPECT_EQ(svc.get("/v1/backup-jobs/" + job["id"].get<std::string>(), token).body, job);

  // next_run_at follows the clock, and a paused job has none.
  svc.clock().advance(hours(8));
  const std::string path = "/v1/backup-jobs/" + job["id"].get<std::string>();
  EXPECT_EQ(svc.get(path, token).body["next_run_at"], "2026-06-02T16:00:00.000Z");
  // Pausing sets status to paused and enabled to false and clears next_run_at. Resuming restores
  // both and works the next run out from the current clock again.
  auto paused = svc.post(path + "/pause", json::object(), token);
  EXPECT_EQ(paused.body["status"], "paused");
  EXPECT_EQ(paused.body["enabled"], false);
  EXPECT_TRUE(paused.body["next_run_at"].is_null());
  auto resumed = svc.post(path + "/resume", json::object(), token);
  EXPECT_EQ(resumed.body["status"], "active");
  EXPECT_EQ(resumed.body["enabled"], true);
  EXPECT_EQ(resumed.body["next_run_at"], "2026-06-02T16:00:00.000Z");
}

TEST(BackupJobs, SchedulesTheSchedulerCannotRunAreRefused) {
  TestService svc;
  const auto token = svc.signedInAccount();
  json badZone = folderJobBody("x");
  badZone["schedule"]["timezone"] = "Europe/Atlantis";
  // The three bodies are a five-field cron, an hour of 25, and the unknown zone. The scheduler
  // takes six fields with seconds first, as "0 30 9 * * *" giving 09:30 later shows.
  for (const auto& body : {folderJobBody("x", "0 0 19 * *"), folderJobBody("x", "0 0 25 * * *"), badZone}) {
    auto reply = svc.post("/v1/backup-jobs", body, token);
    EXPECT_EQ(reply.status, 400) << body.dump();
    EXPECT_EQ(envelopeCode(reply), "VALIDATION_ERROR");
  }
  // None of the refused bodies was stored.
  EXPECT_EQ(svc.get("/v1/backup-jobs", token).body["total"], 0);
}

TEST(BackupJobs, ListFiltersAndCountsAllMatches) {
  TestService svc;
  const auto token = svc.signedInAccount();
  // Each seed sets type, tags, enabled and status at creation, so every filter below selects a
  // known subset.
  struct Seed {
    const char* name;
    const char* type;
    json tags;
    bool enabled;
    const char* status;
  };
  const Seed seeds[] = {
      {"Logo Tiger merkez", "logo", {"muhasebe"}, true, "active"},
      {"Belgeler 100%", "folder", {"ofis", "muhasebe"}, true, "active"},
      {"Arşiv", "folder", json::array(), false, "paused"},
      {"Müşteri DB", "database", {"ofis"}, true, "error"},
      {"Taslak", "folder", json::array(), true, "draft"},
  };
  for (const auto& seed : seeds) {
    json body = folderJobBody(seed.name);
    body["type"] = seed.type;
    body["tags"] = seed.tags;
    body["enabled"] = seed.enabled;
    body["status"] = seed.status;
    ASSERT_EQ(svc.post("/v1/backup-jobs", body, token).status, 201);
    svc.clock().advance(seconds(1));  // distinct creation times: newest first
  }
  // Another account's job never shows.
  svc.post("/v1/backup-jobs", folderJobBody("Yabancı"), svc.signedInAccount("baska@ornek.com.tr"));

  // Each case pairs a query with the expected names, newest first. Tag matching is exact, so "muh"
  // finds nothing. Search ignores case, since "belge" matches "Belgeler". "%25" is an encoded '%'
  // and matches only the name that contains one, so the percent sign is taken literally rather
  // than as a wildcard matching everything.
  const std::pair<const char*, json> cases[] = {
      {"", {"Taslak", "Müşteri DB", "Arşiv", "Belgeler 100%", "Logo Tiger merkez"}},
      {"?type=folder", {"Taslak", "Arşiv", "Belgeler 100%"}},
      {"?status=paused", {"Arşiv"}},
      {"?enabled=false", {"Arşiv"}},
      {"?enabled=true&type=folder", {"Taslak", "Belgeler 100%"}},
      {"?tag=muhasebe", {"Belgeler 100%", "Logo Tiger merkez"}},
      {"?tag=muh", json::array()},
      {"?search=belge", {"Belgeler 100%"}},
      {"?search=100%25", {"Belgeler 100%"}},
      {"?search=%25", {"Belgeler 100%"}},
      {"?search=zzz", json::array()},
  };
  for (const auto& [query, expected] : cases) {
    auto reply = svc.get(std::string("/v1/backup-jobs") + query, token);
    ASSERT_EQ(reply.status, 200) << query << reply.raw;
    EXPECT_EQ(names(reply.body), expected) << query;
    // total counts every match, not just the names on this page.
    EXPECT_EQ(reply.body["total"], expected.size()) << query;
  }
  // offset=1 skips the newest job and limit=2 returns the next two. total still reports all 5 of
  // this account's jobs.
  auto page = svc.get("/v1/backup-jobs?limit=2&offset=1", token);
  EXPECT_EQ(names(page.body), json({"Müşteri DB", "Arşiv"}));
  EXPECT_EQ(page.body["total"], 5);
  // There are only 3 folder jobs, so offset 5 gives an empty page while total still reports 3.
  auto past = svc.get("/v1/backup-jobs?type=folder&limit=2&offset=5", token);
  EXPECT_EQ(past.body["data"], json::array());
  EXPECT_EQ(past.body["total"], 3);
}

TEST(BackupJobs, UpdateChangesOnlyWhatIsSentAndDeleteRemovesTheJob) {
  TestService svc;
  const auto token = svc.signedInAccount();
  const auto job = svc.post("/v1/backup-jobs", folderJobBody("Eski ad"), token).body;
  const std::string path = "/v1/backup-jobs/" + job["id"].get<std::string>();
  // After the 5 s advance, updated_at (09:00:05) differs from created_at (09:00:00).
  svc.clock().advance(seconds(5));

  auto renamed = svc.call("PATCH", path, json{{"name", "Yeni ad"}}, token);
  ASSERT_EQ(renamed.status, 200) << renamed.raw;
  EXPECT_EQ(renamed.body["name"], "Yeni ad");
  EXPECT_EQ(renamed.body["sources"], job["sources"]);
  EXPECT_EQ(renamed.body["schedule"], job["schedule"]);
  EXPECT_EQ(renamed.body["created_at"], job["created_at"]);
  EXPECT_EQ(renamed.body["updated_at"], "2026-06-01T09:00:05.000Z");

  auto rescheduled = svc.call("PATCH", path, json{{"schedule", {{"cron", "0 30 9 * * *"}, {"timezone", "UTC"}}}}, token);
  // The new schedule is daily at 09:30 UTC. The clock is at 09:00:05, so the next run is 09:30 the
  // same day.
  EXPECT_EQ(rescheduled.body["next_run_at"], "2026-06-01T09:30:00.000Z");
  // A cron that cannot be parsed is refused, and the stored schedule stays as it was.
  EXPECT_EQ(svc.call("PATCH", path, json{{"schedule", {{"cron", "nope"}}}}, token).status, 400);

  const auto other = svc.signedInAccount("baska@ornek.com.tr");
  // For another account the job answers BACKUP_JOB_NOT_FOUND, the same as a job that does not
  // exist, for both PATCH and DELETE.
  EXPECT_EQ(envelopeCode(svc.call("PATCH", path, json{{"name", "x"}}, other)), "BACKUP_JOB_NOT_FOUND");
  EXPECT_EQ(svc.call("DELETE", path, {}, other).status, 404);

  // A run is started first, so the check after the delete shows the job's runs are removed too:
  // the account-wide run total drops to 0.
  svc.post(path + "/run", json::object(), token);
  EXPECT_EQ(svc.call("DELETE", path, {}, token).status, 204);
  EXPECT_EQ(envelopeCode(svc.get(path, token)), "BACKUP_JOB_NOT_FOUND");
  EXPECT_EQ(svc.get("/v1/backup-jobs/account/runs", token).body["total"], 0);
  // A second delete of the same job answers 404.
  EXPECT_EQ(svc.call("DELETE", path, {}, token).status, 404);
}

TEST(BackupRuns, CreateHeartbeatAndCompleteKeepTheJobCurrent) {
  TestService svc;
  const auto token = svc.signedInAccount();
  const auto job = svc.post("/v1/backup-jobs", folderJobBody("Belgeler"), token).body;
  const std::string jobPath = "/v1/backup-jobs/" + job["id"].get<std::string>();

  // With an empty body the run is recorded as manual. Starting it already sets the job's
  // last_run_at and last_run_status.
  auto run = svc.post(jobPath + "/run", json::object(), token);
  ASSERT_EQ(run.status, 201) << run.raw;
  EXPECT_EQ(run.body["triggered_by"], "manual");
  EXPECT_EQ(run.body["status"], "running");
  EXPECT_EQ(run.body["started_at"], "2026-06-01T09:00:00.000Z");
  const std::string runPath = jobPath + "/runs/" + run.body["id"].get<std::string>();
  auto started = svc.get(jobPath, token).body;
  EXPECT_EQ(started["last_run_at"], "2026-06-01T09:00:00.000Z");
  EXPECT_EQ(started["last_run_status"], "running");

  svc.clock().advance(seconds(5));
  // The request fields are camelCase and the reply is snake_case. bytesProcessed goes in as a
  // string and comes back as a string.
  auto beat = svc.post(runPath + "/heartbeat", {{"bytesProcessed", "1048576"}, {"fileCount", 12}}, token);
  ASSERT_EQ(beat.status, 200) << beat.raw;
  EXPECT_EQ(beat.body["bytes_processed"], "1048576");
  EXPECT_EQ(beat.body["file_count"], 12);
  EXPECT_EQ(beat.body["last_heartbeat_at"], "2026-06-01T09:00:05.000Z");

  // The scheduler completes without durationSec: it comes from the start.
  svc.clock().advance(seconds(37));
  // Duration is 5 + 37 = 42 s from started_at. bytes_processed keeps the heartbeat's 1048576
  // because the completion did not send it.
  auto done = svc.post(runPath + "/complete", {{"status", "success"}, {"bytesUploaded", "2048"}}, token);
  ASSERT_EQ(done.status, 200) << done.raw;
  EXPECT_EQ(done.body["status"], "success");
  EXPECT_EQ(done.body["duration_sec"], 42.0);
  EXPECT_EQ(done.body["bytes_processed"], "1048576");
  EXPECT_EQ(done.body["bytes_uploaded"], "2048");
  EXPECT_EQ(done.body["completed_at"], "2026-06-01T09:00:42.000Z");
  EXPECT_EQ(done.body["error_count"], 0);

  // The run total and success count each rise by one. last_run_size_bytes takes bytes_processed
  // (1048576), not bytes_uploaded (2048).
  auto after = svc.get(jobPath, token).body;
  EXPECT_EQ(after["run_count_total"], 1);
  EXPECT_EQ(after["run_count_success"], 1);
  EXPECT_EQ(after["last_run_status"], "success");
  EXPECT_EQ(after["last_run_duration_sec"], 42.0);
  EXPECT_EQ(after["last_run_size_bytes"], "1048576");

  // A finished run takes no more heartbeats or completions.
  EXPECT_EQ(envelopeCode(svc.post(runPath + "/heartbeat", json::object(), token)), "BACKUP_JOB_RUN_FINISHED");
  // A second completion is refused with 409 and does not touch the job's counters.
  auto twice = svc.post(runPath + "/complete", {{"status", "failed"}, {"durationSec", 1}}, token);
  EXPECT_EQ(twice.status, 409);
  EXPECT_EQ(svc.get(jobPath, token).body["run_count_total"], 1);

  // A failed scheduled run counts in the total only.
  auto scheduled = svc.post(jobPath + "/run", {{"triggeredBy", "schedule"}}, token);
  EXPECT_EQ(scheduled.body["triggered_by"], "schedule");
  svc.post(jobPath + "/runs/" + scheduled.body["id"].get<std::string>() + "/complete",
           {{"status", "failed"}, {"durationSec", 3}, {"errorCount", 1}, {"errorCode", "SOURCE_UNAVAILABLE"}}, token);
  // The failed scheduled run raises the total to 2, while the success count stays at 1.
  auto failed = svc.get(jobPath, token).body;
  EXPECT_EQ(failed["run_count_total"], 2);
  EXPECT_EQ(failed["run_count_success"], 1);
  EXPECT_EQ(failed["last_run_status"], "failed");

  // An unknown run and an unknown job answer different not-found codes.
  EXPECT_EQ(envelopeCode(svc.post(jobPath + "/runs/run_nope/heartbeat", json::object(), token)),
            "BACKUP_JOB_RUN_NOT_FOUND");
  EXPECT_EQ(envelopeCode(svc.post("/v1/backup-jobs/job_nope/run", json::object(), token)), "BACKUP_JOB_NOT_FOUND");
}

TEST(BackupRuns, ListsAreNewestFirstWithFiltersAndTotal) {
  TestService svc;
  const auto token = svc.signedInAccount();
  const std::string a = "/v1/backup-jobs/" + svc.post("/v1/backup-jobs", folderJobBody("A"), token).body["id"].get<std::string>();
  const std::string b = "/v1/backup-jobs/" + svc.post("/v1/backup-jobs", folderJobBody("B"), token).body["id"].get<std::string>();
  std::vector<std::string> order;  // run ids, oldest first
  // Four runs alternate A, B, A, B one hour apart from 09:00. Runs 0 to 2 are completed; run 3, on
  // B at 12:00, is left running.
  for (int i = 0; i < 4; ++i) {
    const std::string& job = i % 2 ? b : a;
    auto run = svc.post(job + "/run", json::object(), token).body;
    order.push_back(run["id"]);
    if (i < 3) svc.post(job + "/runs/" + order.back() + "/complete", {{"status", "success"}, {"durationSec", 1}}, token);
    svc.clock().advance(hours(1));
  }
  auto ids = [](const json& list) {
    std::vector<std::string> out;
    for (const auto& run : list["data"]) out.push_back(run["id"]);
    return out;
  };
  auto all = svc.get("/v1/backup-jobs/account/runs", token);
  ASSERT_EQ(all.status, 200) << all.raw;
  EXPECT_EQ(ids(all.body), (std::vector{order[3], order[2], order[1], order[0]}));
  EXPECT_EQ(all.body["total"], 4);
  // Job A's own list holds only runs 0 and 2, newest first.
  EXPECT_EQ(ids(svc.get(a + "/runs", token).body), (std::vector{order[2], order[0]}));
  auto running = svc.get("/v1/backup-jobs/account/runs?status=running", token).body;
  EXPECT_EQ(ids(running), (std::vector{order[3]}));
  // The window runs from 10:00Z to 11:30+00:00, with "+" sent as %2B because a bare "+" decodes to
  // a space. It keeps the runs started at 10:00 and 11:00, so "from" is inclusive and both zone
  // spellings parse.
  auto window = svc.get("/v1/backup-jobs/account/runs?from=2026-06-01T10:00:00Z&to=2026-06-01T11:30:00%2B00:00", token);
  ASSERT_EQ(window.status, 200) << window.raw;
  EXPECT_EQ(ids(window.body), (std::vector{order[2], order[1]}));
  // offset=1 with limit=1 gives the second newest run. total ignores the paging.
  auto page = svc.get("/v1/backup-jobs/account/runs?limit=1&offset=1", token).body;
  EXPECT_EQ(ids(page), (std::vector{order[2]}));
  EXPECT_EQ(page["total"], 4);
  // A "from" that is not a timestamp is refused with 400.
  EXPECT_EQ(svc.get("/v1/backup-jobs/account/runs?from=gestern", token).status, 400);
  EXPECT_EQ(envelopeCode(svc.get("/v1/backup-jobs/job_nope/runs", token)), "BACKUP_JOB_NOT_FOUND");
}

}  // namespace
}  // namespace zelvora::service::testing
