/*
 * Exercises the key hierarchy end to end with GoogleTest. Master-key derivation is pinned against
 * libargon2 at the default cost, and the repository password and recovery-key texts are checked
 * for their lengths and alphabets. The AES-GCM container is checked for fresh IVs, tamper
 * detection and shape errors, and the self-test's timing is checked to feed the progress estimate.
 * Tests share the fixed SALT and the process-wide derivation flag and time estimate.
 */
#include <argon2.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/crypto/encoding.h"
#include "core/crypto/master_key.h"
#include "core/crypto/sealing.h"
#include "core/crypto/self_test.h"

namespace zelvora::crypto {
namespace {

// Views the characters of a string as bytes without copying, so the view lives only as long as the
// string.
std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Lowercase hex, two digits per byte with the high nibble first, so keys can be compared as
// readable text.
std::string hexOf(std::span<const std::uint8_t> bytes) {
  std::string out;
  for (auto b : bytes) {
    static constexpr char D[] = "0123456789abcdef";
    out += D[b >> 4];
    out += D[b & 15];
  }
  return out;
}

// Sixteen ASCII characters, exactly the 16-byte salt the derivation requires.
const std::string SALT = "0123456789abcdef";

TEST(MasterKey, DeterministicAndMatchesTheReferenceImplementation) {
  // "Güçlü şifre İstanbul": every Turkish letter is two UTF-8 bytes.
  const std::string password = "G\xC3\xBC\xC3\xA7l\xC3\xBC \xC5\x9F" "ifre \xC4\xB0stanbul";
  auto a = deriveMasterKey(password, bytesOf(SALT));
  auto b = deriveMasterKey(password, bytesOf(SALT));
  ASSERT_TRUE(a && b);
  // Two runs over identical input must give identical keys, since every device re-derives the same
  // key from the same password.
  EXPECT_TRUE(a->key.equals(b->key));
  EXPECT_EQ(a->key.size(), MASTER_KEY_LENGTH);
  // Pinned, and cross-checked against libargon2 over the same UTF-8 bytes.
  EXPECT_EQ(hexOf(reveal(a->key)), "50b874395ea337b2d0bf73f7be80095cc1191782c4250819c707d5801d3dc03c");
  std::uint8_t ref[32];
  // An independent Argon2id at t = 3, m = 65536 KiB and p = 1, the same cost the defaults use, so
  // the two libraries must agree byte for byte.
  ASSERT_EQ(argon2id_hash_raw(3, 65536, 1, password.data(), password.size(), SALT.data(), SALT.size(),
                              ref, sizeof ref),
            ARGON2_OK);
  EXPECT_EQ(hexOf(reveal(a->key)), hexOf(ref));
  // The returned params are the defaults even though none were passed in.
  EXPECT_EQ(a->params, DEFAULT_MASTER_KDF_PARAMS);
}

TEST(MasterKey, ServiceParametersDoNotChangeTheDerivation) {
  KdfParams bigger;
  // Doubling the memory cost must not change the key, because deriveMasterKey reads only the
  // algorithm field and always derives at the defaults.
  bigger.m = 131072;
  auto a = deriveMasterKey("parola-12345", bytesOf(SALT), bigger);
  auto b = deriveMasterKey("parola-12345", bytesOf(SALT));
  ASSERT_TRUE(a && b);
  EXPECT_TRUE(a->key.equals(b->key));
}

TEST(MasterKey, RefusesBadInputWithItsMessages) {
  // Twelve bytes against a required 16; the message must name both numbers.
  const std::string shortSalt = "0123456789ab";
  auto empty = deriveMasterKey("", bytesOf(SALT));
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().message, "deriveMasterKey: parola boş olamaz");
  auto salt12 = deriveMasterKey("parola", bytesOf(shortSalt));
  ASSERT_FALSE(salt12);
  EXPECT_EQ(salt12.error().message.rfind("deriveMasterKey: ", 0), 0u);
  EXPECT_NE(salt12.error().message.find("16"), std::string::npos);
  EXPECT_NE(salt12.error().message.find("12"), std::string::npos);
  KdfParams scrypt;
  // A non-Argon2id algorithm is refused, with its name quoted back in the message.
  scrypt.algorithm = "scrypt";
  auto alg = deriveMasterKey("parola", bytesOf(SALT), scrypt);
  ASSERT_FALSE(alg);
  EXPECT_EQ(alg.error().message.rfind("deriveMasterKey: desteklenmeyen algoritma", 0), 0u);
  EXPECT_NE(alg.error().message.find("scrypt"), std::string::npos);
}

TEST(MasterKey, ProgressGrowsToOneAndASecondDerivationIsRefused) {
  std::vector<double> seen;
  // Lets only the first progress call start the nested derivation; later calls just record their
  // fraction.
  std::atomic<bool> started{false};
  std::optional<std::expected<DerivedMasterKey, CryptoError>> second;
  // A 5 ms interval forces several reports during one derivation. The first report, 0.0, comes
  // after the guard is taken, so the nested call is refused.
  auto first = deriveMasterKey("parola-12345", bytesOf(SALT), std::nullopt, [&](double f) {
    seen.push_back(f);
    if (!started.exchange(true)) {
      // Called from inside the running derivation: a second one must be refused.
      second = deriveMasterKey("baska", bytesOf(SALT));
    }
  }, std::chrono::milliseconds(5));
  ASSERT_TRUE(first);
  ASSERT_TRUE(second.has_value());
  ASSERT_FALSE(*second);
  EXPECT_EQ(second->error().code, DERIVATION_IN_PROGRESS);
  // At least the opening 0.0 and the closing 1.0 must arrive.
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen.front(), 0.0);
  EXPECT_EQ(seen.back(), 1.0);
  for (std::size_t i = 1; i < seen.size(); ++i) {
    EXPECT_GE(seen[i], seen[i - 1]);
  }
  // The guard is released: a later derivation runs.
  EXPECT_TRUE(deriveMasterKey("parola", bytesOf(SALT)));
}

TEST(RepoPassword, Is43Base64UrlCharactersAndStable) {
  auto key = deriveMasterKey("parola-12345", bytesOf(SALT));
  ASSERT_TRUE(key);
  // The desktop entry point forwards to the same derivation, so both texts must match.
  auto a = deriveKopiaRepoPassword(key->key);
  auto b = deriveDesktopKopiaRepoPassword(key->key);
  ASSERT_TRUE(a && b);
  EXPECT_TRUE(a->equals(*b));
  const auto text = revealText(*a);
  // 32 HKDF bytes are 256 bits, which base64url without padding writes as 43 characters.
  EXPECT_EQ(text.size(), 43u);
  EXPECT_EQ(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
            std::string_view::npos);
  // Many keys: never "+", "/" or "=".
  for (int i = 0; i < 200; ++i) {
    // Keys differing in their first and last bytes, each checked for characters that belong only
    // to padded standard base64.
    base::SecretBytes k(32);
    k.writable()[0] = static_cast<std::uint8_t>(i);
    k.writable()[31] = static_cast<std::uint8_t>(i * 7);
    auto p = deriveKopiaRepoPassword(k);
    ASSERT_TRUE(p);
    EXPECT_EQ(revealText(*p).find_first_of("+/="), std::string_view::npos);
  }
  // A 31-byte key fails the length check before HKDF runs.
  auto bad = deriveKopiaRepoPassword(base::SecretBytes(31));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message.rfind("deriveKopiaRepoPassword: ", 0), 0u);
}

TEST(RecoveryKey, FormsHaveTheirShapes) {
  for (int i = 0; i < 50; ++i) {
    auto rk = generateRecoveryKey();
    EXPECT_EQ(rk.raw.size(), 32u);
    const auto flat = revealText(rk.flat);
    const auto shown = revealText(rk.formatted);
    // 32 random bytes in base32 are 52 characters.
    ASSERT_EQ(flat.size(), 52u);
    EXPECT_EQ(flat.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ234567"), std::string_view::npos);
    // 52 characters in 13 groups of four, with 12 hyphens between them, give 64.
    ASSERT_EQ(shown.size(), 64u);
    int hyphens = 0;
    for (std::size_t j = 0; j < shown.size(); ++j) {
      // Every fifth position (4, 9, ..., 59) holds a hyphen after a group of four.
      if (j % 5 == 4) {
        EXPECT_EQ(shown[j], '-');
        ++hyphens;
      }
    }
    EXPECT_EQ(hyphens, 12);
    // 256 bits leave one data bit in the last character, followed by four zero bits, so its value
    // is 0 or 16, which is 'A' or 'Q'.
    EXPECT_TRUE(shown.back() == 'A' || shown.back() == 'Q');
  }
  // Known bytes give a known text (RFC 4648: "foobar" -> "MZXW6YTBOI").
  EXPECT_EQ(revealText(encodeBase32Secret(bytesOf("foobar"))), "MZXW6YTBOI");
}

TEST(Sealing, FreshIvEachTimeAndBothOpen) {
  base::SecretBytes master(32);
  master.writable()[3] = 9;
  auto rk = generateRecoveryKey();
  auto a = sealRecoveryKey(master, rk.raw);
  auto b = sealRecoveryKey(master, rk.raw);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->size(), SEALED_RECOVERY_KEY_BYTES);
  // A fresh random IV per seal makes the two containers differ even though key and plaintext
  // match.
  EXPECT_NE(*a, *b);
  auto oa = unsealRecoveryKey(master, *a);
  auto ob = unsealRecoveryKey(master, *b);
  ASSERT_TRUE(oa && ob);
  EXPECT_TRUE(oa->equals(rk.raw));
  EXPECT_TRUE(ob->equals(rk.raw));
}

TEST(Sealing, EverySingleBitFlipFailsToOpen) {
  base::SecretBytes master(32);
  auto rk = generateRecoveryKey();
  auto sealed = sealRecoveryKey(master, rk.raw);
  ASSERT_TRUE(sealed);
  for (std::size_t bit = 0; bit < sealed->size() * 8; ++bit) {
    // Each of the 61 × 8 bits is flipped in its own copy. A flipped version byte is refused as
    // unsupported, and any other flip fails the tag check.
    auto copy = *sealed;
    copy[bit / 8] ^= static_cast<std::uint8_t>(1U << (bit % 8));
    EXPECT_FALSE(unsealRecoveryKey(master, copy)) << "bit " << bit;
  }
}

TEST(Sealing, ContainerShapeIsCheckedBeforeDecryption) {
  base::SecretBytes master(32);
  auto rk = generateRecoveryKey();
  auto sealed = *sealRecoveryKey(master, rk.raw);
  // One byte short (60) of the 61-byte container; the longer copy is one byte over (62).
  const std::vector<std::uint8_t> shorter(sealed.begin(), sealed.end() - 1);
  auto longer = sealed;
  longer.push_back(0);
  auto v2 = sealed;
  // Changing the version byte while keeping the length intact reaches the version check.
  v2[0] = 0x02;
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* code;
    const char* prefix;
  };
  for (const auto& c : std::vector<Case>{
           {"60 bytes", shorter, CRYPTO_INVALID_INPUT, "unsealRecoveryKey: "},
           {"62 bytes", longer, CRYPTO_INVALID_INPUT, "unsealRecoveryKey: "},
           {"version 2", v2, CRYPTO_UNSUPPORTED, "unsealRecoveryKey: desteklenmeyen versiyon "}}) {
    auto r = unsealRecoveryKey(master, c.bytes);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().code, c.code) << c.name;
    EXPECT_EQ(r.error().message.rfind(c.prefix, 0), 0u) << c.name << ": " << r.error().message;
  }
  // 28 bytes is below the header length, and unsealAesGcm checks length before version.
  std::vector<std::uint8_t> tiny(28, 1);
  EXPECT_EQ(unsealAesGcm(master, tiny).error().message, "unsealAesGcm: sealed payload çok kısa");
  // unsealAesGcm checks the version itself too, so the raw layer gives the same refusal.
  EXPECT_EQ(unsealAesGcm(master, v2).error().message, "unsealAesGcm: desteklenmeyen versiyon 2");
}

TEST(Sealing, UploadTextRoundTripsAndAWrongPasswordOpensNothing) {
  auto right = deriveMasterKey("dogru-parola-1", bytesOf(SALT));
  auto wrong = deriveMasterKey("yanlis-parola-1", bytesOf(SALT));
  ASSERT_TRUE(right && wrong);
  auto rk = generateRecoveryKey();
  auto text = sealRecoveryKeyForUpload(right->key, rk.raw);
  ASSERT_TRUE(text);
  // 61 sealed bytes are 20 full 3-byte groups plus one byte; 21 groups of four give 84 characters,
  // the last two "=".
  EXPECT_EQ(text->size(), 84u);
  EXPECT_EQ(text->substr(82), "==");
  auto opened = unsealRecoveryKeyFromServer(right->key, *text);
  ASSERT_TRUE(opened);
  EXPECT_TRUE(opened->equals(rk.raw));
  // Same salt with a different password gives a different key, which fails the GCM tag and is
  // reported as CRYPTO_OPEN_FAILED rather than as bad input.
  auto refused = unsealRecoveryKeyFromServer(wrong->key, *text);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, CRYPTO_OPEN_FAILED);
  // Eleven characters are not a multiple of four, so decoding refuses before any unsealing.
  EXPECT_FALSE(unsealRecoveryKeyFromServer(right->key, "not base64!"));
}

TEST(SelfTest, PassesAndMeasuresTheDerivation) {
  auto report = runCryptoSelfTest();
  ASSERT_TRUE(report) << report.error().message;
  EXPECT_TRUE(cryptoSelfTestPassed());
  EXPECT_GT(report->argon2idDuration.count(), 0);
  // The measurement becomes the progress estimate (one derivation takes far
  // longer than any floor the estimate keeps)...
  EXPECT_EQ(expectedDerivationTime(), report->argon2idDuration);
  // ...and whatever is measured, the estimate never drops to zero.
  setExpectedDerivationTime(std::chrono::nanoseconds(0));
  EXPECT_GT(expectedDerivationTime().count(), 0);
  // Restores the measured estimate, so later progress reports in this process are not scaled by
  // the 1 ms floor.
  setExpectedDerivationTime(report->argon2idDuration);
}

}  // namespace
}  // namespace zelvora::crypto
