// Restore requests (transitions, expiry), notifications (only unread, mark
// read) and snapshot records, over HTTP.
#include <gtest/gtest.h>

#include "service/api/notifications.h"
#include "service/api/restore_requests.h"
#include "service/storage/database.h"
#include "service/tests/test_service.h"

namespace zelvora::service::testing {
namespace {

using nlohmann::json;
using std::chrono::hours;

// Inserts a restore request straight into the database, bypassing HTTP, valid from the clock's
// current time until now plus validFor (24 hours unless given), and returns the new id from the
// transaction.
std::string fileRequest(TestService& svc, const std::string& accountId, hours validFor = hours(24)) {
  return svc.service().database().transaction([&](Connection& conn) {
    const auto now = svc.clock().now();
    return insertRestoreRequest(conn, {accountId, "k0123456789abcdef", "usr_01J0000000000000000000MOB1", "ios-1",
                                       "Mart beyannameleri", now, now + validFor});
  });
}

TEST(RestoreRequests, AnswersFollowTheTransitionRules) {
  TestService svc;
  const auto account = svc.createAccount("muhasebe@ornek.com.tr");
  const auto token = svc.login("muhasebe@ornek.com.tr");
  // Builds action paths of the form /v1/restore-requests/<id>/<action>.
  auto path = [](const std::string& id, const char* action) { return "/v1/restore-requests/" + id + "/" + action; };
  // Accepting allows null notes; the rejection note must come back unchanged.
  const json accept = {{"status", "accepted"}, {"notes", nullptr}};
  const json reject = {{"status", "rejected"}, {"notes", "Yanlış dönem"}};

  const auto a = fileRequest(svc, account.accountId);
  // pending → completed is not a transition.
  auto early = svc.post(path(a, "complete"), json::object(), token);
  // A wrong transition is 409 with its own code, distinct from the 404 for an unknown id further
  // down.
  EXPECT_EQ(early.status, 409);
  EXPECT_EQ(envelopeCode(early), "RESTORE_REQUEST_INVALID_TRANSITION");

  auto accepted = svc.post(path(a, "respond"), accept, token);
  ASSERT_EQ(accepted.status, 200) << accepted.raw;
  EXPECT_EQ(accepted.body["status"], "accepted");
  // responded_by is the responding user's id, not the account's; responded_at is the clock's
  // current time, which does not move in this test, so completed_at below is the same instant.
  EXPECT_EQ(accepted.body["responded_by"], account.userId);
  EXPECT_EQ(accepted.body["responded_at"], "2026-06-01T09:00:00.000Z");
  EXPECT_TRUE(accepted.body["notes"].is_null());
  // Once accepted, a second answer of either kind is 409.
  EXPECT_EQ(svc.post(path(a, "respond"), reject, token).status, 409);

  auto completed = svc.post(path(a, "complete"), {{"target_dir", "/home/m/geri"}, {"duration_ms", 1200}}, token);
  ASSERT_EQ(completed.status, 200) << completed.raw;
  EXPECT_EQ(completed.body["status"], "completed");
  EXPECT_EQ(completed.body["completed_at"], "2026-06-01T09:00:00.000Z");
  // completed is final: neither complete nor respond is accepted again.
  EXPECT_EQ(svc.post(path(a, "complete"), json::object(), token).status, 409);
  EXPECT_EQ(svc.post(path(a, "respond"), accept, token).status, 409);

  const auto b = fileRequest(svc, account.accountId);
  auto rejected = svc.post(path(b, "respond"), reject, token);
  EXPECT_EQ(rejected.body["status"], "rejected");
  EXPECT_EQ(rejected.body["notes"], "Yanlış dönem");
  // rejected is final too; it cannot be completed.
  EXPECT_EQ(svc.post(path(b, "complete"), json::object(), token).status, 409);

  // An unknown id gives RESTORE_REQUEST_NOT_FOUND from respond and a 404 from complete.
  EXPECT_EQ(envelopeCode(svc.post(path("rrq_nope", "respond"), accept, token)), "RESTORE_REQUEST_NOT_FOUND");
  EXPECT_EQ(svc.post(path("rrq_nope", "complete"), json::object(), token).status, 404);
  // Another account's request is unknown here.
  const auto other = svc.signedInAccount("baska@ornek.com.tr");
  // The new request belongs to the first account, so the other account's token gets 404 rather
  // than 403, and the reply does not tell whether the id exists.
  EXPECT_EQ(svc.post(path(fileRequest(svc, account.accountId), "respond"), accept, other).status, 404);
}

TEST(RestoreRequests, PendingRequestsExpireAtTheirTime) {
  TestService svc;
  const auto account = svc.createAccount("muhasebe@ornek.com.tr");
  const auto token = svc.login("muhasebe@ornek.com.tr");
  // Three requests: one valid for 1 hour, one for 48 hours, and one for 1 hour that is accepted
  // before the clock moves.
  const auto soon = fileRequest(svc, account.accountId, hours(1));
  const auto later = fileRequest(svc, account.accountId, hours(48));
  const auto acceptedId = fileRequest(svc, account.accountId, hours(1));
  svc.post("/v1/restore-requests/" + acceptedId + "/respond", {{"status", "accepted"}, {"notes", nullptr}}, token);

  // After exactly 1 hour the clock stands on the first request's expiry instant, and that already
  // counts as expired.
  svc.clock().advance(hours(1));
  auto expired = svc.post("/v1/restore-requests/" + soon + "/respond", {{"status", "accepted"}, {"notes", nullptr}}, token);
  EXPECT_EQ(expired.status, 409);
  // The conflict reports the state found, expired, in details.current_status.
  EXPECT_EQ(expired.body["error"]["details"]["current_status"], "expired");
  // An accepted request is being worked on and does not expire.
  EXPECT_EQ(svc.post("/v1/restore-requests/" + acceptedId + "/complete", json::object(), token).status, 200);

  // Only the 48-hour request is still pending: the expired one and the completed one are not
  // counted.
  auto pending = svc.get("/v1/restore-requests?status=pending", token);
  ASSERT_EQ(pending.status, 200);
  EXPECT_EQ(pending.body["total"], 1);
  EXPECT_EQ(pending.body["items"][0]["id"], later);
  // total counts all three of the account's requests whatever their state, while items holds at
  // most limit, here 2; the reply echoes limit and offset.
  auto all = svc.get("/v1/restore-requests?limit=2&offset=0", token).body;
  EXPECT_EQ(all["total"], 3);
  EXPECT_EQ(all["items"].size(), 2U);
  EXPECT_EQ(all["limit"], 2);
  EXPECT_EQ(all["offset"], 0);
}

TEST(Notifications, OnlyUnreadAndMarkRead) {
  TestService svc;
  const auto account = svc.createAccount("muhasebe@ornek.com.tr");
  const auto token = svc.login("muhasebe@ornek.com.tr");
  // A second account whose notification must never reach the first account's counts or feed.
  const auto colleague = svc.createAccount("baska@ornek.com.tr");
  std::vector<std::string> ids;
  svc.service().database().transaction([&](Connection& conn) {
    // Three notifications one hour apart in createdAt, the last one critical, so ordering and
    // priority can be checked.
    for (int i = 0; i < 3; ++i) {
      NewNotification n;
      n.accountId = account.accountId;
      n.priority = i == 2 ? "critical" : "info";
      n.subject = "Bildirim " + std::to_string(i);
      n.body = "Gövde";
      n.createdAt = svc.clock().now() + hours(i);
      ids.push_back(insertNotification(conn, n));
    }
    // Addressed to another user: never in this user's feed.
    NewNotification own;
    own.accountId = colleague.accountId;
    own.subject = "Başkasının";
    own.body = "x";
    own.createdAt = svc.clock().now();
    insertNotification(conn, own);
  });

  auto feed = svc.get("/v1/notifications", token);
  ASSERT_EQ(feed.status, 200) << feed.raw;
  // unread_count counts only the caller's three, not the colleague's.
  EXPECT_EQ(feed.body["unread_count"], 3);
  ASSERT_EQ(feed.body["data"].size(), 3U);
  EXPECT_EQ(feed.body["data"][0]["id"], ids[2]);  // newest first
  EXPECT_EQ(feed.body["data"][0]["priority"], "critical");

  // Marking read stamps read_at with the clock's current time.
  auto read = svc.post("/v1/notifications/" + ids[2] + "/read", json::object(), token);
  ASSERT_EQ(read.status, 200) << read.raw;
  const auto readAt = read.body["data"]["read_at"];
  EXPECT_EQ(readAt, "2026-06-01T09:00:00.000Z");
  svc.clock().advance(hours(5));
  // Five hours later, marking the same notification again still succeeds and keeps the first
  // read_at.
  EXPECT_EQ(svc.post("/v1/notifications/" + ids[2] + "/read", json::object(), token).body["data"]["read_at"], readAt);

  // With ids[2] read, two remain unread; newest first with limit=1 returns ids[1], while
  // unread_count still counts both, not just the page.
  auto unread = svc.get("/v1/notifications?only_unread=true&limit=1", token).body;
  EXPECT_EQ(unread["unread_count"], 2);
  ASSERT_EQ(unread["data"].size(), 1U);
  EXPECT_EQ(unread["data"][0]["id"], ids[1]);
  // only_unread=false includes the read one, giving all three.
  EXPECT_EQ(svc.get("/v1/notifications?only_unread=false", token).body["data"].size(), 3U);
  // An unknown notification id gives NOTIFICATION_NOT_FOUND.
  EXPECT_EQ(envelopeCode(svc.post("/v1/notifications/ntf_nope/read", json::object(), token)),
            "NOTIFICATION_NOT_FOUND");
}

TEST(Snapshots, CreateAndListWithFilters) {
  TestService svc;
  const auto token = svc.signedInAccount();
  // Builds a snapshot body for one document year and mukellef id; sizes are decimal strings and
  // completed_at carries a +03:00 offset.
  auto body = [](int year, const std::string& mukellef) {
    return json{{"source_path", "C:\\Belgeler"},
                {"document_year", year},
                {"kopia_snapshot_id", "k" + std::to_string(year)},
                {"manifest_hash", std::string(64, 'a')},
                {"size_original", "300"},
                {"size_compressed", "200"},
                {"size_deduplicated", "100"},
                {"file_count", 3},
                {"mukellef_id", mukellef},
                {"provider_path", "repo/k"},
                {"started_at", "2026-05-01T10:00:00Z"},
                {"completed_at", "2026-05-01T10:05:00+03:00"}};
  };
  auto created = svc.post("/v1/snapshots", body(2025, "mkl_01J00000000000000000000001"), token);
  ASSERT_EQ(created.status, 201) << created.raw;
  // Defaults for members not sent: status active, retention_locked false, and musavir_id null.
  EXPECT_EQ(created.body["status"], "active");
  EXPECT_EQ(created.body["retention_locked"], false);
  // Times are stored in UTC with milliseconds: 10:05 at +03:00 becomes 07:05Z.
  EXPECT_EQ(created.body["completed_at"], "2026-05-01T07:05:00.000Z");
  EXPECT_TRUE(created.body["musavir_id"].is_null());
  svc.post("/v1/snapshots", body(2026, "mkl_01J00000000000000000000002"), token);

  EXPECT_EQ(svc.get("/v1/snapshots", token).body["data"].size(), 2U);
  // The document_year filter keeps only the 2025 snapshot; the mukellef_id filter below finds the
  // 2026 one.
  auto y2025 = svc.get("/v1/snapshots?document_year=2025", token).body["data"];
  ASSERT_EQ(y2025.size(), 1U);
  EXPECT_EQ(y2025[0]["kopia_snapshot_id"], "k2025");
  EXPECT_EQ(svc.get("/v1/snapshots?mukellef_id=mkl_01J00000000000000000000002", token).body["data"][0]["document_year"],
            2026);
  // limit caps the page even though two snapshots match.
  EXPECT_EQ(svc.get("/v1/snapshots?limit=1", token).body["data"].size(), 1U);
  // Snapshots are per account: a freshly signed-in account lists none.
  EXPECT_EQ(svc.get("/v1/snapshots", svc.signedInAccount("baska@ornek.com.tr")).body["data"].size(), 0U);
}

}  // namespace
}  // namespace zelvora::service::testing
