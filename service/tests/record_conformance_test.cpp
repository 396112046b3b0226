// Every record the service returns passes the client's own declaration of it
// (records/), walked endpoint by endpoint over the demo data; and bodies that
// fail their record are 400 VALIDATION_ERROR with the validator's description.
#include <gtest/gtest.h>

#include "records/records.h"
#include "service/seed/demo.h"
#include "service/tests/test_service.h"
#include "service/updates/updates.h"

#include <fstream>

namespace zelvora::service::testing {
namespace {

using nlohmann::json;
namespace rec = zelvora::records;

// The status must be 2xx (status / 100 == 2, so 200 and 201 both pass); the ASSERT returns only
// from this helper, so the calling test goes on with its later checks. A failed parse reports the
// validator's description and at most 2000 characters of the raw reply.
void expectValid(const rec::Schema& schema, const HttpReply& reply, const std::string& what) {
  ASSERT_EQ(reply.status / 100, 2) << what << ": " << reply.raw;
  auto parsed = schema.parse(reply.body);
  EXPECT_TRUE(parsed.has_value()) << what << ": " << (parsed ? "" : parsed.error().description()) << "\n"
                                  << reply.raw.substr(0, 2000);
}

TEST(RecordConformance, EveryReplyValidatesAgainstTheClientsRecords) {
  TestService svc;
  // Seeds the demo data into the test database at the clock's current time; later steps depend on
  // it holding a pending restore request and an unread notification.
  auto demo = seedDemo(svc.service().database(), {"demo@zelvora.test", "demo-parola", false, {}}, svc.clock().now());
  ASSERT_TRUE(demo.has_value()) << demo.error();
  auto login = svc.post("/v1/auth/login", {{"email", "demo@zelvora.test"}, {"password", "demo-parola"}});
  expectValid(rec::loginResponseSchema(), login, "login");
  // The access token from the login reply authorizes every later call; the record check above has
  // already required it to be present.
  const std::string token = login.body["access_token"];

  expectValid(rec::masterKdfParamsResponseSchema(), svc.get("/v1/accounts/me/master-kdf-params", token), "kdf params");
  // Cut to 82 characters plus '==' padding, the value is an 84-character base64 string.
  const std::string sealed(84, 'A');
  expectValid(rec::setMasterKdfResponseSchema(),
              svc.post("/v1/accounts/me/master-kdf", {{"recovery_key_sealed", sealed.substr(0, 82) + "=="}}, token),
              "set kdf");
  expectValid(rec::masterKdfResponseSchema(), svc.get("/v1/accounts/me/master-kdf", token), "kdf");
  expectValid(rec::masterUnsealStatusSchema(), svc.get("/v1/accounts/me/master-unseal/status", token), "unseal");

  // The same endpoint is checked against two records: the listing record without a filter, and the
  // core job list record when enabled=true is given.
  expectValid(rec::listBackupJobsResponseSchema(), svc.get("/v1/backup-jobs?limit=200", token), "jobs");
  expectValid(rec::apiBackupJobListSchema(), svc.get("/v1/backup-jobs?enabled=true&limit=200", token), "core jobs");
  // A retention rule and a null hook are added so the replies carry those optional members through
  // create, get, patch, pause and resume.
  json body = folderJobBody("Yeni");
  body["retention"] = {{"keepLatest", 3}};
  body["hooks"] = {{"pre", nullptr}};
  auto created = svc.post("/v1/backup-jobs", body, token);
  expectValid(rec::backupJobSerializedSchema(), created, "create job");
  const std::string job = "/v1/backup-jobs/" + created.body["id"].get<std::string>();
  expectValid(rec::backupJobSerializedSchema(), svc.get(job, token), "get job");
  expectValid(rec::backupJobSerializedSchema(), svc.call("PATCH", job, json{{"description", "d"}}, token), "patch");
  expectValid(rec::backupJobSerializedSchema(), svc.post(job + "/pause", json::object(), token), "pause");
  expectValid(rec::backupJobSerializedSchema(), svc.post(job + "/resume", json::object(), token), "resume");
  // The dry_run trigger starts a run; its id builds the path used for the heartbeat and completion
  // below.
  auto run = svc.post(job + "/run", {{"triggeredBy", "dry_run"}}, token);
  expectValid(rec::backupJobRunSerializedSchema(), run, "run");
  const std::string runPath = job + "/runs/" + run.body["id"].get<std::string>();
  expectValid(rec::backupJobRunSerializedSchema(), svc.post(runPath + "/heartbeat", {{"bytesProcessed", 10}}, token),
              "heartbeat");
  // Completing with status warning and one warning exercises the non-success outcome of the run
  // record.
  expectValid(rec::backupJobRunSerializedSchema(),
              svc.post(runPath + "/complete", {{"status", "warning"}, {"durationSec", 2}, {"warningCount", 1}}, token),
              "complete");
  expectValid(rec::listBackupJobRunsResponseSchema(), svc.get(job + "/runs", token), "job runs");
  // 500 is the largest limit the account runs endpoint takes; the next test shows 501 is refused.
  expectValid(rec::listBackupJobRunsResponseSchema(), svc.get("/v1/backup-jobs/account/runs?limit=500", token),
              "account runs");
  // Presets are fetched without a token and must equal the client's own preset JSON exactly, not
  // merely validate.
  auto presets = svc.get("/v1/backup-jobs/presets");
  ASSERT_EQ(presets.status, 200);
  EXPECT_EQ(presets.body, rec::backupJobsPresetsJson());

  expectValid(rec::listSnapshotsResponseSchema(), svc.get("/v1/snapshots?limit=100", token), "snapshots");
  // The three sizes are sent as decimal strings while file_count is a number; the manifest hash is
  // 64 hex characters.
  expectValid(rec::snapshotSerializedSchema(),
              svc.post("/v1/snapshots",
                       {{"source_path", "C:\\x"}, {"kopia_snapshot_id", "k1"}, {"manifest_hash", std::string(64, 'f')},
                        {"size_original", "1"}, {"size_compressed", "1"}, {"size_deduplicated", "1"},
                        {"file_count", 1}, {"provider_path", "p"}, {"started_at", "2026-05-01T10:00:00Z"},
                        {"completed_at", "2026-05-01T10:01:00Z"}},
                       token),
              "create snapshot");

  auto requests = svc.get("/v1/restore-requests?limit=100", token);
  expectValid(rec::listRestoreRequestsResponseSchema(), requests, "restore requests");
  std::string pending;
  // Picks a pending request from the seeded data; if several are pending, the last one listed
  // wins.
  for (const auto& r : requests.body["items"]) {
    if (r["status"] == "pending") pending = r["id"];
  }
  ASSERT_FALSE(pending.empty());
  // Respond moves it from pending to accepted and only then may complete succeed; completing a
  // pending request is a 409, as the restore request tests show.
  expectValid(rec::restoreRequestSchema(),
              svc.post("/v1/restore-requests/" + pending + "/respond", {{"status", "accepted"}, {"notes", "Tamam"}}, token),
              "respond");
  expectValid(rec::restoreRequestSchema(),
              svc.post("/v1/restore-requests/" + pending + "/complete", {{"duration_ms", 5}}, token), "complete");

  auto feed = svc.get("/v1/notifications?limit=20&only_unread=true", token);
  expectValid(rec::notificationsFeedSchema(), feed, "notifications");
  ASSERT_FALSE(feed.body["data"].empty());
  auto read = svc.post("/v1/notifications/" + feed.body["data"][0]["id"].get<std::string>() + "/read", json::object(), token);
  ASSERT_EQ(read.status, 200);
  // Marking read wraps the notification under "data", so only that member is checked against the
  // notification record.
  EXPECT_TRUE(rec::desktopNotificationSchema().accepts(read.body["data"])) << read.raw;

  // A signing key and a one-byte installer are written to the test directory; publishing them as
  // 0.2.0 for windows x86_64 into the service's updates directory gives the update endpoint a
  // release to describe to a 0.1.0 client, asked without a token.
  const auto key = svc.dir() / "k";
  ASSERT_TRUE(generateSigningKey(key).has_value());
  std::ofstream(svc.dir() / "setup.exe") << "x";
  ASSERT_TRUE(publishUpdate({svc.service().options().updatesDir, key, svc.dir() / "setup.exe", "windows", "x86_64",
                             "0.2.0", "Notlar", "2026-06-01T08:00:00.000Z"})
                  .has_value());
  expectValid(rec::updateManifestSchema(), svc.get("/v1/desktop/update/windows/x86_64/0.1.0"), "update");
}

TEST(RecordConformance, BodiesAndQueriesThatFailTheirRecordAre400) {
  TestService svc;
  const auto token = svc.signedInAccount();
  // A real job id, so the PATCH and run cases below reach body validation instead of ending in
  // 404.
  const std::string job =
      "/v1/backup-jobs/" + svc.post("/v1/backup-jobs", folderJobBody("A"), token).body["id"].get<std::string>();
  json badWindow = folderJobBody("A");
  badWindow["schedule"]["window"] = {{"from", "6:00"}, {"to", "18:00"}};
  json badRetention = folderJobBody("A");
  // keepLatest of 0 is below the smallest count the retention record takes, and an empty sources
  // array is refused as well.
  badRetention["retention"] = {{"keepLatest", 0}};
  json noSources = folderJobBody("A");
  noSources["sources"] = json::array();

  // Each case breaks its record one way: a missing member, a malformed value, a value outside its
  // allowed set, or a query limit outside its range (0, and 501 for account runs).
  const std::tuple<const char*, std::string, json> cases[] = {
      {"POST", "/v1/auth/login", {{"email", "a@b.co"}}},
      {"POST", "/v1/auth/login", {{"email", "a@b"}, {"password", "x"}}},
      {"POST", "/v1/auth/login", {{"email", "a@b.co"}, {"password", "x"}, {"totp_code", "12345"}}},
      {"POST", "/v1/accounts/me/master-kdf", {{"recovery_key_sealed", "AAAA"}, {"salt", "AAAA"}}},
      {"POST", "/v1/accounts/me/master-unseal/attempt", {{"success", "yes"}}},
      {"POST", "/v1/backup-jobs", badWindow},
      {"POST", "/v1/backup-jobs", badRetention},
      {"POST", "/v1/backup-jobs", noSources},
      {"PATCH", job, {{"type", "tape"}}},
      {"POST", job + "/run", {{"triggeredBy", "nightly"}}},
      {"GET", "/v1/backup-jobs?limit=0", nullptr},
      {"GET", "/v1/backup-jobs?type=tape", nullptr},
      {"GET", "/v1/backup-jobs/account/runs?limit=501", nullptr},
      {"GET", "/v1/snapshots?document_year=1899", nullptr},
      {"POST", "/v1/snapshots", {{"source_path", "x"}}},
      {"GET", "/v1/restore-requests?status=lost", nullptr},
      {"POST", "/v1/restore-requests/x/respond", {{"status", "maybe"}}},
  };
  for (const auto& [method, path, body] : cases) {
    // A null body means no body is sent, which the GET cases with only a query need; every other
    // case sends its JSON.
    auto reply = body.is_null() ? svc.call(method, path, std::nullopt, token) : svc.call(method, path, body, token);
    EXPECT_EQ(reply.status, 400) << method << " " << path << " " << body.dump() << " → " << reply.raw;
    EXPECT_EQ(envelopeCode(reply), "VALIDATION_ERROR") << path;
    // The message and issues are read only on a 400, since a reply with another status may not
    // carry these members.
    if (reply.status == 400) {
      EXPECT_FALSE(reply.body["error"]["message"].get<std::string>().empty());
      EXPECT_FALSE(reply.body["error"]["details"]["issues"].empty()) << reply.raw;
    }
  }
  // The description names the member and the record's own message.
  auto totp = svc.post("/v1/auth/login", {{"email", "a@b.co"}, {"password", "x"}, {"totp_code", "12a456"}});
  EXPECT_NE(totp.body["error"]["message"].get<std::string>().find("TOTP kodu 6 rakam olmalı"), std::string::npos)
      << totp.raw;
}

}  // namespace
}  // namespace zelvora::service::testing
