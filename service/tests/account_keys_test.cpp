// The key-derivation record (salt fixed at creation, sealed key stored once)
// and the unseal attempt limit with its lock, over HTTP.
#include <gtest/gtest.h>

#include "service/common/codec.h"
#include "service/tests/test_service.h"

namespace zelvora::service::testing {
namespace {

using nlohmann::json;
using std::chrono::minutes;
using std::chrono::seconds;

// Encodes 61 raw bytes as base64. The next test shows 61 is the accepted length, since 60 and 62
// are refused. `fill` changes the content, so a second key can be told apart from the first.
std::string sealedKey(char fill = 'z') { return base64Encode(std::string(61, fill)); }

// Follows one account's key-derivation record from start to end. The params can be read before
// setup. The record answers 404 until a sealed key is posted, then reads back, and a second post
// is refused.
TEST(MasterKdf, SaltIsFixedAndTheSealedKeyIsStoredOnce) {
  TestService svc;
  const auto token = svc.signedInAccount();

  auto params = svc.get("/v1/accounts/me/master-kdf-params", token);
  ASSERT_EQ(params.status, 200) << params.raw;
  const std::string salt = params.body["data"]["salt"];
  // The salt travels as base64. Decoding it must succeed, and the dereference relies on that, and
  // it must give 16 raw bytes.
  EXPECT_EQ(base64Decode(salt)->size(), 16U);
  EXPECT_EQ(params.body["data"]["params"],
            json({{"version", 1}, {"algorithm", "argon2id"}, {"m", 65536}, {"t", 3}, {"p", 1}}));

  auto notSet = svc.get("/v1/accounts/me/master-kdf", token);
  EXPECT_EQ(notSet.status, 404);
  EXPECT_EQ(envelopeCode(notSet), "MASTER_KDF_NOT_SET");

  auto set = svc.post("/v1/accounts/me/master-kdf", {{"recovery_key_sealed", sealedKey()}}, token);
  ASSERT_EQ(set.status / 100, 2) << set.raw;
  // set_at is the test clock's current time, because nothing has advanced the clock yet, so the
  // value is exact.
  EXPECT_EQ(set.body["data"]["set_at"], "2026-06-01T09:00:00.000Z");

  auto record = svc.get("/v1/accounts/me/master-kdf", token);
  ASSERT_EQ(record.status, 200);
  EXPECT_EQ(record.body["data"]["salt"], salt);
  EXPECT_EQ(record.body["data"]["recovery_key_sealed"], sealedKey());
  EXPECT_EQ(record.body["data"]["set_at"], "2026-06-01T09:00:00.000Z");  // the master password's last change
  // Reading the params again after setup gives the same salt. The salt is fixed when the record is
  // made, not when the key is posted.
  EXPECT_EQ(svc.get("/v1/accounts/me/master-kdf-params", token).body["data"]["salt"], salt);

  // A second device finishing setup later is refused and changes nothing.
  auto again = svc.post("/v1/accounts/me/master-kdf", {{"recovery_key_sealed", sealedKey('y')}}, token);
  EXPECT_EQ(again.status, 409);
  EXPECT_EQ(envelopeCode(again), "MASTER_KDF_ALREADY_SET");
  // The stored key and set_at (next line) both stay as the first post left them, so the 409 path
  // writes nothing.
  EXPECT_EQ(svc.get("/v1/accounts/me/master-kdf", token).body["data"]["recovery_key_sealed"], sealedKey());
  EXPECT_EQ(svc.get("/v1/accounts/me/master-kdf", token).body["data"]["set_at"], "2026-06-01T09:00:00.000Z");

  // Each account has its own salt.
  const auto other = svc.signedInAccount("ikinci@ornek.com.tr");
  EXPECT_NE(svc.get("/v1/accounts/me/master-kdf-params", other).body["data"]["salt"], salt);
}

TEST(MasterKdf, RefusesSealedKeysOfTheWrongSize) {
  TestService svc;
  const auto token = svc.signedInAccount();
  // Four bad inputs. The first two are 60 and 62 raw bytes, one either side of the accepted 61.
  // The third is 84 '!' characters, which are outside the base64 alphabet. The fourth is a short
  // base64 string.
  for (const auto& sealed : {base64Encode(std::string(60, 'a')), base64Encode(std::string(62, 'a')),
                             std::string(84, '!'), std::string("QUJD")}) {
    auto reply = svc.post("/v1/accounts/me/master-kdf", {{"recovery_key_sealed", sealed}}, token);
    EXPECT_EQ(reply.status, 400) << sealed;
    EXPECT_EQ(envelopeCode(reply), "VALIDATION_ERROR");
  }
  // None of the refused posts stored anything, so the record is still missing.
  EXPECT_EQ(svc.get("/v1/accounts/me/master-kdf", token).status, 404);
}

// Both tokens belong to one account and share one failure counter. With these options, five
// failures within 15 minutes lock further reports for 300 s.
TEST(Unseal, FailuresFromAllDevicesLockTheAccount) {
  ServiceOptions options;
  options.unsealMaxFailures = 5;
  options.unsealWindowMinutes = 15;
  options.unsealLockSeconds = 300;
  TestService svc(options);
  svc.createAccount("muhasebe@ornek.com.tr");
  // Two devices of the same account.
  const auto laptop = svc.login("muhasebe@ornek.com.tr");
  const auto desktop = svc.login("muhasebe@ornek.com.tr");
  auto attempt = [&](const std::string& token, bool success) {
    return svc.post("/v1/accounts/me/master-unseal/attempt", {{"success", success}}, token);
  };
  auto status = [&] { return svc.get("/v1/accounts/me/master-unseal/status", laptop).body; };

  EXPECT_EQ(status(), json({{"locked", false}, {"recent_failure_count", 0}, {"window_minutes", 15},
                            {"retry_after_seconds", nullptr}}));
  // `i % 2` alternates desktop, laptop, desktop, laptop, giving four failures, two per device,
  // each answered 204.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(attempt(i % 2 ? laptop : desktop, false).status, 204);
  EXPECT_EQ(status()["recent_failure_count"], 4);
  EXPECT_EQ(status()["locked"], false);

  // The fifth failure is recorded and locks further reports for 300 s.
  EXPECT_EQ(attempt(desktop, false).status, 204);
  svc.clock().advance(seconds(100));
  // This is 100 s into the 300 s lock, so even a success report is refused. retry_after_seconds is
  // 300 - 100 = 200.
  auto locked = attempt(laptop, true);
  EXPECT_EQ(locked.status, 423);
  EXPECT_EQ(envelopeCode(locked), "MASTER_UNSEAL_LOCKED");
  EXPECT_EQ(locked.body["error"]["details"]["retry_after_seconds"], 200);
  EXPECT_EQ(status(), json({{"locked", true}, {"recent_failure_count", 5}, {"window_minutes", 15},
                            {"retry_after_seconds", 200}}));

  // When the lock ends a success clears the count.
  svc.clock().advance(seconds(200));
  // 100 + 200 = 300 s have passed since the fifth failure, so the lock has just ended.
  EXPECT_EQ(status()["locked"], false);
  // The success is accepted and resets the count to 0, even though all five failures are still
  // inside the 15-minute window.
  EXPECT_EQ(attempt(laptop, true).status, 204);
  EXPECT_EQ(status()["recent_failure_count"], 0);
}

// Only failures younger than the window count. Two failures exactly 15 minutes old already read as
// 0. The two new failures stay under the maximum of 3, but with the old ones they would make four.
TEST(Unseal, FailuresOutsideTheWindowDoNotCount) {
  ServiceOptions options;
  options.unsealMaxFailures = 3;
  options.unsealWindowMinutes = 15;
  TestService svc(options);
  const auto token = svc.signedInAccount();
  auto fail = [&] { return svc.post("/v1/accounts/me/master-unseal/attempt", {{"success", false}}, token).status; };
  EXPECT_EQ(fail(), 204);
  EXPECT_EQ(fail(), 204);
  // The advance equals the whole window, so failures made at the window's start no longer count.
  svc.clock().advance(minutes(15));
  EXPECT_EQ(svc.get("/v1/accounts/me/master-unseal/status", token).body["recent_failure_count"], 0);
  EXPECT_EQ(fail(), 204);
  EXPECT_EQ(fail(), 204);
  EXPECT_EQ(svc.get("/v1/accounts/me/master-unseal/status", token).body["locked"], false);
  // Other accounts are counted apart.
  const auto other = svc.signedInAccount("ikinci@ornek.com.tr");
  EXPECT_EQ(svc.get("/v1/accounts/me/master-unseal/status", other).body["recent_failure_count"], 0);
}

}  // namespace
}  // namespace zelvora::service::testing
