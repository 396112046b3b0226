// Every service operation against the real development service, started as
// its own process on a loopback port: the main path of each, and the failures
// callers act on.
#include <gtest/gtest.h>

#include <chrono>

#include "core/api/api.h"
#include "core/api/testing/service_fixture.h"

namespace zelvora::api {
namespace {

using nlohmann::json;
using testing::outputValue;
using testing::ServiceIntegration;

// Walks the record from unset to set: parameters exist before setup, the full record reads as
// nullopt rather than a failure until the sealed key is stored, refused bodies leave it unset, and
// a second store is a conflict.
TEST_F(ServiceIntegration, KeyDerivationRecordIsSetOnce) {
  const auto token = signedIn("kdf@ornek.com.tr");

  auto params = getAccountMasterKdfParams(&token);
  ASSERT_TRUE(params) << params.error().message();
  // The 16-byte salt fills six 4-character base64 groups, 24 characters with padding.
  EXPECT_EQ(params->salt.size(), 24u);
  EXPECT_EQ(params->params["algorithm"], "argon2id");

  auto notSet = getAccountMasterKdf(&token);
  ASSERT_TRUE(notSet) << notSet.error().code();
  EXPECT_FALSE(notSet->has_value());

  // Refused before sending: an extra member, a character outside base64.
  const std::string sealed = std::string(82, 'Q') + "==";
  // sealed itself is well-formed base64 (82 'Q's and "=="); each bad body must fail locally with
  // InvalidRequest.
  for (const json& bad : {json{{"recovery_key_sealed", sealed}, {"salt", "AAAA"}},
                          json{{"recovery_key_sealed", std::string(82, 'Q') + "!="}}}) {
    auto refused = setAccountMasterKdf(&token, bad);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), ApiFailureKind::InvalidRequest);
  }
  // Reading again shows the refused calls stored nothing.
  auto stillNotSet = getAccountMasterKdf(&token);
  ASSERT_TRUE(stillNotSet);
  EXPECT_FALSE(stillNotSet->has_value());

  auto set = setAccountMasterKdf(&token, {{"recovery_key_sealed", sealed}});
  ASSERT_TRUE(set) << set.error().code() << ": " << set.error().message();
  EXPECT_TRUE((*set)["set_at"].is_string());

  // The same body a second time is refused: the record can be stored only once.
  auto again = setAccountMasterKdf(&token, {{"recovery_key_sealed", sealed}});
  ASSERT_FALSE(again);
  EXPECT_TRUE(again.error().is(409, MASTER_KDF_ALREADY_SET));

  auto record = getAccountMasterKdf(&token);
  ASSERT_TRUE(record && record->has_value());
  EXPECT_EQ((*record)->recoveryKeySealed, sealed);
  // The full record carries the same salt that was handed out before setup.
  EXPECT_EQ((*record)->salt, params->salt);

  // Without a token the answer is a 401 failure, not the nullopt of the not-set case.
  auto unauthenticated = getAccountMasterKdf(nullptr);
  ASSERT_FALSE(unauthenticated);
  EXPECT_EQ(unauthenticated.error().apiError().status, 401);
}

// Status before and after a lock: unlocked with no failures and no retry time at first, locked
// with a positive retry time once failed attempts have been reported.
TEST_F(ServiceIntegration, FailedUnlockAttemptsLockTheAccount) {
  const auto token = signedIn("kilit@ornek.com.tr");

  auto status = getMasterUnsealStatus(&token);
  ASSERT_TRUE(status) << status.error().message();
  EXPECT_FALSE(status->locked);
  EXPECT_EQ(status->recentFailureCount, 0);
  EXPECT_GE(status->windowMinutes, 1);
  EXPECT_EQ(status->retryAfterSeconds, std::nullopt);

  ASSERT_TRUE(recordMasterUnsealAttempt(&token, true));
  std::optional<ApiFailure> lock;
  // At most five failed attempts are reported; the loop stops at the first one the service refuses
  // and keeps that failure in lock.
  for (int attempt = 0; attempt < 5 && !lock; ++attempt) {
    auto reported = recordMasterUnsealAttempt(&token, false);
    if (!reported) lock = reported.error();
  }
  ASSERT_TRUE(lock.has_value());
  EXPECT_TRUE(lock->is(423, MASTER_UNSEAL_LOCKED)) << lock->code();
  ASSERT_TRUE(lock->details().contains("retry_after_seconds"));
  // The refusal itself says how long to wait before another attempt.
  EXPECT_GT(lock->details()["retry_after_seconds"].get<int>(), 0);

  // The status call now reports the lock, so callers can learn of it without making an attempt.
  auto locked = getMasterUnsealStatus(&token);
  ASSERT_TRUE(locked);
  EXPECT_TRUE(locked->locked);
  ASSERT_TRUE(locked->retryAfterSeconds.has_value());
  EXPECT_GT(*locked->retryAfterSeconds, 0);
}

// A job body with two sources, a folder and an ERP source with install path and database, on a
// six-field cron schedule.
json logoJobBody(const std::string& name) {
  return {{"name", name},
          {"type", "logo"},
          {"sources", {{{"kind", "folder"}, {"path", "C:\\Logo\\Tiger3"}},
                       {{"kind", "logo_tiger"}, {"installPath", "C:\\Logo\\Tiger3"}, {"database", "ENT_LOGO"}}}},
          {"schedule", {{"cron", "0 0 22 * * 1-5"}}}};
}

// A job's whole life: a locally refused create, two creates, filtered and unfiltered lists, a
// rename, pause and resume, manual and dry-run triggers, per-job and account-wide run lists,
// deletion, and an identifier shaped like another path.
TEST_F(ServiceIntegration, BackupJobsAndRuns) {
  const auto token = signedIn("gorev@ornek.com.tr");

  auto presets = getBackupJobsPresets();
  ASSERT_TRUE(presets) << presets.error().message();
  EXPECT_TRUE((*presets)["types"].is_array());
  EXPECT_TRUE((*presets)["erp"].contains("logo_tiger"));

  // A source without its install path is refused and nothing reaches the service.
  json bad = logoJobBody("Eksik");
  // Without installPath the second source breaks the body's rules, and the message names
  // "sources".
  bad["sources"][1].erase("installPath");
  auto refused = createBackupJob(&token, bad);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code(), VALIDATION_ERROR);
  EXPECT_NE(refused.error().message().find("sources"), std::string::npos) << refused.error().message();
  // A total of 0 confirms the refused create left no job behind.
  auto empty = listBackupJobs(&token);
  ASSERT_TRUE(empty) << empty.error().message();
  EXPECT_EQ((*empty)["total"], 0);

  auto job = createBackupJob(&token, logoJobBody("Logo gece"));
  ASSERT_TRUE(job) << job.error().code() << ": " << job.error().message();
  // enabled, the active status and the schedule's timezone are filled in by the service; the body
  // gave none of them.
  EXPECT_EQ((*job)["enabled"], true);
  EXPECT_EQ((*job)["status"], "active");
  EXPECT_EQ((*job)["schedule"]["timezone"], "Europe/Istanbul");
  const std::string id = (*job)["id"];
  ASSERT_TRUE(createBackupJob(&token, {{"name", "Belgeler"}, {"type", "folder"},
                                       {"sources", {{{"kind", "folder"}, {"path", "/srv/belgeler"}}}},
                                       {"schedule", {{"cron", "0 0 19 * * *"}}}}));

  // Filtering by type leaves only the first of the two jobs.
  auto logoOnly = listBackupJobs(&token, {.type = "logo", .limit = 50});
  ASSERT_TRUE(logoOnly) << logoOnly.error().message();
  EXPECT_EQ((*logoOnly)["total"], 1);
  EXPECT_EQ((*logoOnly)["data"][0]["id"], id);
  auto all = listBackupJobs(&token);
  ASSERT_TRUE(all);
  EXPECT_EQ((*all)["total"], 2);

  auto fetched = getBackupJob(&token, id);
  ASSERT_TRUE(fetched);
  EXPECT_EQ((*fetched)["name"], "Logo gece");

  // A partial update changes the name and keeps the schedule untouched.
  auto renamed = updateBackupJob(&token, id, {{"name", "Logo hafta içi"}});
  ASSERT_TRUE(renamed) << renamed.error().message();
  EXPECT_EQ((*renamed)["name"], "Logo hafta içi");
  EXPECT_EQ((*renamed)["schedule"]["cron"], "0 0 22 * * 1-5");

  auto paused = pauseBackupJob(&token, id);
  ASSERT_TRUE(paused) << paused.error().message();
  EXPECT_EQ((*paused)["status"], "paused");
  auto resumed = resumeBackupJob(&token, id);
  ASSERT_TRUE(resumed);
  EXPECT_EQ((*resumed)["status"], "active");

  auto manual = runBackupJob(&token, id);
  ASSERT_TRUE(manual) << manual.error().message();
  EXPECT_EQ((*manual)["triggered_by"], "manual");
  EXPECT_EQ((*manual)["job_id"], id);
  // The second argument names the trigger, which the run records as triggered_by.
  auto dryRun = runBackupJob(&token, id, "dry_run");
  ASSERT_TRUE(dryRun);
  EXPECT_EQ((*dryRun)["triggered_by"], "dry_run");

  // Both triggers above count as runs of this job, so the total is 2.
  auto runs = listBackupJobRuns(&token, id, {.limit = 10});
  ASSERT_TRUE(runs) << runs.error().message();
  EXPECT_EQ((*runs)["total"], 2);
  // A from one hour back covers the two runs made during this test; the time point travels through
  // isoUtc.
  auto since = listAccountBackupJobRuns(&token, {.from = std::chrono::system_clock::now() - std::chrono::hours(1)});
  ASSERT_TRUE(since) << since.error().message();
  EXPECT_EQ((*since)["total"], 2);

  ASSERT_TRUE(deleteBackupJob(&token, id));
  auto gone = getBackupJob(&token, id);
  ASSERT_FALSE(gone);
  // A deleted job answers 404.
  EXPECT_EQ(gone.error().apiError().status, 404);

  // An identifier that looks like another resource's path never passes for a
  // job. (It travels encoded, as api_fetch_test checks on the wire; the
  // development service decodes "%2F" before routing, so today the account's
  // run list answers and fails the job record.)
  auto steered = getBackupJob(&token, "account/runs");
  ASSERT_FALSE(steered);
  EXPECT_EQ(steered.error().kind(), ApiFailureKind::Service);
}

// A snapshot body for one document year; the sizes are decimal strings and the manifest hash is 64
// characters.
json snapshotBody(int year) {
  return {{"source_path", "C:\\Logo\\Tiger3"},
          {"document_year", year},
          {"kopia_snapshot_id", "k" + std::to_string(year) + "abcdef"},
          {"manifest_hash", std::string(64, 'a')},
          {"size_original", "1048576"},
          {"size_compressed", "524288"},
          {"size_deduplicated", "262144"},
          {"file_count", 42},
          {"provider_path", "repo/acc/" + std::to_string(year)},
          {"started_at", "2026-03-01T21:00:00.000Z"},
          {"completed_at", "2026-03-01T21:05:00.000Z"}};
}

// Two years are created and one refused, then the list is read whole and filtered by year; an
// out-of-range filter year fails locally.
TEST_F(ServiceIntegration, SnapshotRecords) {
  const auto token = signedIn("yedek@ornek.com.tr");
  for (int year : {2024, 2025}) {
    auto created = createSnapshot(&token, snapshotBody(year));
    ASSERT_TRUE(created) << created.error().code() << ": " << created.error().message();
    EXPECT_EQ((*created)["document_year"], year);
    // size_compressed comes back as the same string it was sent as.
    EXPECT_EQ((*created)["size_compressed"], "524288");
  }
  // 1899 lies below the allowed year range, so the create body fails validation.
  auto refused = createSnapshot(&token, snapshotBody(1899));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code(), VALIDATION_ERROR);

  auto all = listSnapshots(&token);
  ASSERT_TRUE(all) << all.error().message();
  EXPECT_EQ((*all)["data"].size(), 2u);
  auto one = listSnapshots(&token, {.documentYear = 2025, .limit = 50});
  ASSERT_TRUE(one);
  ASSERT_EQ((*one)["data"].size(), 1u);
  EXPECT_EQ((*one)["data"][0]["kopia_snapshot_id"], "k2025abcdef");

  auto outOfRange = listSnapshots(&token, {.documentYear = 1899});
  ASSERT_FALSE(outOfRange);
  EXPECT_EQ(outOfRange.error().kind(), ApiFailureKind::InvalidRequest);
}

// A request moves from pending to accepted to completed, or from pending to rejected; each step
// taken out of that order answers 409.
TEST_F(ServiceIntegration, RestoreRequestsMoveOnlyAlongTheirTransitions) {
  const auto token = signedIn("istek@ornek.com.tr");
  // Files one request through the service's command line and returns its id, or "" when the
  // command fails.
  auto file = [&] {
    auto output = service_->cli({"restore-request", "create", "--email", "istek@ornek.com.tr", "--snapshot-id",
                                 "k0123456789abcdef", "--notes", "Mart beyannameleri"});
    EXPECT_TRUE(output);
    return output ? outputValue(*output, "restore_request_id") : "";
  };
  const std::string first = file();
  const std::string second = file();
  ASSERT_FALSE(first.empty());

  // limit 1 caps the items page at one, while total still counts both pending requests.
  auto pending = listRestoreRequests(&token, "pending", 1);
  ASSERT_TRUE(pending) << pending.error().message();
  EXPECT_EQ((*pending)["total"], 2);
  EXPECT_EQ((*pending)["items"].size(), 1u);

  // A pending request cannot be completed; it has to be accepted first.
  auto early = markRestoreRequestCompleted(&token, first);
  ASSERT_FALSE(early);
  EXPECT_EQ(early.error().apiError().status, 409);

  auto accepted = respondToRestoreRequest(&token, first, {{"status", "accepted"}, {"notes", nullptr}});
  ASSERT_TRUE(accepted) << accepted.error().code() << ": " << accepted.error().message();
  EXPECT_EQ((*accepted)["status"], "accepted");
  // A second response to an accepted request is a conflict.
  auto twice = respondToRestoreRequest(&token, first, {{"status", "rejected"}, {"notes", "Geç kaldı"}});
  ASSERT_FALSE(twice);
  EXPECT_EQ(twice.error().apiError().status, 409);

  auto completed = markRestoreRequestCompleted(&token, first, json{{"target_dir", "/srv/geri"}, {"duration_ms", 1200}});
  ASSERT_TRUE(completed) << completed.error().message();
  EXPECT_EQ((*completed)["status"], "completed");

  auto rejected = respondToRestoreRequest(&token, second, {{"status", "rejected"}, {"notes", "Yanlış dönem"}});
  ASSERT_TRUE(rejected);
  EXPECT_EQ((*rejected)["notes"], "Yanlış dönem");
  // A rejected request cannot be completed either.
  auto completeRejected = markRestoreRequestCompleted(&token, second);
  ASSERT_FALSE(completeRejected);
  EXPECT_EQ(completeRejected.error().apiError().status, 409);

  // 501 characters is one over the notes limit, so the schema refuses the body before sending.
  auto tooLong = respondToRestoreRequest(&token, second, {{"status", "rejected"}, {"notes", std::string(501, 'x')}});
  ASSERT_FALSE(tooLong);
  EXPECT_EQ(tooLong.error().kind(), ApiFailureKind::InvalidRequest);

  // Slashes and dots in the id are escaped, so this id does not resolve to the real request and
  // the service answers 404.
  auto missing = respondToRestoreRequest(&token, "rrq_yok/../" + first, {{"status", "accepted"}, {"notes", nullptr}});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().apiError().status, 404);

  // Both requests still exist after all the transitions above.
  auto all = listRestoreRequests(&token);
  ASSERT_TRUE(all);
  EXPECT_EQ((*all)["total"], 2);
}

// A critical notification posted through the command line shows as unread, drops out of the unread
// list once marked read, and stays in the full list.
TEST_F(ServiceIntegration, NotificationsCanBeListedAndMarkedRead) {
  const auto token = signedIn("bildirim@ornek.com.tr");
  auto posted = service_->cli({"notification", "post", "--email", "bildirim@ornek.com.tr", "--subject", "Yedek hatası",
                               "--body", "Logo gece görevi başarısız", "--priority", "critical"});
  ASSERT_TRUE(posted);
  const std::string id = outputValue(*posted, "notification_id");

  // limit 20 with only unread, so only the new notification qualifies.
  auto unread = listNotifications(&token, 20, /*onlyUnread=*/true);
  ASSERT_TRUE(unread) << unread.error().message();
  ASSERT_EQ((*unread)["data"].size(), 1u);
  EXPECT_EQ((*unread)["data"][0]["id"], id);
  EXPECT_EQ((*unread)["data"][0]["priority"], "critical");

  ASSERT_TRUE(markNotificationRead(&token, id));
  auto after = listNotifications(&token, 20, true);
  ASSERT_TRUE(after);
  EXPECT_TRUE((*after)["data"].empty());
  // No arguments sends no query at all, so read notifications are listed too.
  auto everything = listNotifications(&token);
  ASSERT_TRUE(everything);
  EXPECT_EQ((*everything)["data"].size(), 1u);
}

}  // namespace
}  // namespace zelvora::api
