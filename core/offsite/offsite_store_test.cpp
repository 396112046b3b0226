/*
 * Tests the offsite store against a real store file in a temporary app-data folder, selected
 * through the app-data environment variable. The first test checks that only the sealed secret
 * reaches the file, that it round-trips, that each seal differs and that another key or malformed
 * text gives OFFSITE_SECRET_UNREADABLE. The second checks that a sync record round-trips per
 * account and that removeTarget drops both keys.
 */
#include "core/offsite/offsite_store.h"

#include <gtest/gtest.h>

#include "base/testing/read_file.h"
#include "base/testing/scoped_env.h"
#include "base/testing/temp_dir.h"
#include "core/vault/app_data.h"

namespace zelvora::offsite {
namespace {

using base::testing::ScopedEnv;
using base::testing::TempDir;

// A 32-byte master key with every byte set to `fill`, so key(7) and key(8) are two different
// accounts' keys.
base::SecretBytes key(std::uint8_t fill) {
  base::SecretBytes k(32);
  for (auto& b : k.writable()) b = fill;
  return k;
}

constexpr const char* SECRET = "wJiakBPtnUHDF-S9UCSMV-wPfRadDUbaka";

class OffsiteStoreTest : public ::testing::Test {
 protected:
  TempDir dir_;
  // dir_ is declared first, so the folder exists before the variable points at it, and the
  // variable is restored before the folder is removed.
  ScopedEnv appData_{vault::APP_DATA_DIR_ENV, dir_.str("data")};
  std::string storeText() const { return base::testing::readFile(vault::joinPath({dir_.str("data"), "zelvora.json"})); }
};

TEST_F(OffsiteStoreTest, SecretIsSealedUnderTheMasterKeyOnly) {
  const auto master = key(7);
  const auto secret = base::SecretBytes::fromText(SECRET);
  auto sealed = sealSecret(master, secret);
  ASSERT_TRUE(sealed);
  ASSERT_TRUE(saveTarget("acc_1", {{.endpoint = "127.0.0.1:9000", .bucket = "yedek", .region = "", .prefix = "",
                                     .accessKeyId = "AKIA1", .disableTls = true},
                                    *sealed,
                                    "2026-12-17T03:00:00.000Z"}));
  // On disk: the record and the sealed form, never the key itself.
  const auto text = storeText();
  EXPECT_NE(text.find("offsiteTarget.acc_1"), std::string::npos);
  // Searching the whole file text shows the plain secret was written nowhere in it.
  EXPECT_EQ(text.find(SECRET), std::string::npos);

  const auto loaded = loadTarget("acc_1");
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->target.bucket, "yedek");
  auto opened = openSecret(master, loaded->secretSealed);
  ASSERT_TRUE(opened);
  EXPECT_TRUE(opened->equals(secret));
  // Each seal is fresh, and another account's key opens nothing.
  EXPECT_NE(*sealSecret(master, secret), *sealed);
  const auto wrong = openSecret(key(8), loaded->secretSealed);
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().code, OFFSITE_SECRET_UNREADABLE);
  // Text that is not a sealed container also gives UNREADABLE, not a separate decode error.
  EXPECT_EQ(openSecret(master, "bozuk!").error().code, OFFSITE_SECRET_UNREADABLE);
}

TEST_F(OffsiteStoreTest, SyncRecordsPerAccountAndRemoval) {
  // The sealed string here is never opened. Any non-empty value satisfies loadTarget's check.
  ASSERT_TRUE(saveTarget("acc_1", {{.endpoint = "h", .bucket = "b12", .region = "", .prefix = "", .accessKeyId = "k",
                                     .disableTls = false},
                                    "c2VhbGVk",
                                    ""}));
  // lastSuccessBytes of 5'000'000'000 exceeds 2^32, so the round trip shows 64-bit counts survive
  // JSON.
  SyncRecord r{.at = "2026-12-17T03:10:00.000Z", .ok = false, .trigger = "schedule", .bytes = 0, .objects = 0,
               .durationMs = 1200, .errorCode = "OFFSITE_AUTH_FAILED", .errorMessage = "offsite copy failed",
               .lastSuccessAt = "2026-12-16T03:10:00.000Z", .lastSuccessBytes = 5'000'000'000ULL, .failuresInRow = 2};
  ASSERT_TRUE(saveSyncRecord("acc_1", r));
  const auto back = loadSyncRecord("acc_1");
  ASSERT_TRUE(back);
  // The records are compared through toJson because SyncRecord defines no equality.
  EXPECT_EQ(back->toJson(), r.toJson());
  EXPECT_FALSE(loadSyncRecord("acc_2"));
  EXPECT_FALSE(loadTarget("acc_2"));

  ASSERT_TRUE(removeTarget("acc_1"));
  EXPECT_FALSE(loadTarget("acc_1"));
  EXPECT_FALSE(loadSyncRecord("acc_1"));
}

}  // namespace
}  // namespace zelvora::offsite
