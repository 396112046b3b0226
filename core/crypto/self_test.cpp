/*
 * Runs known-answer checks for HKDF-SHA256, then AES-256-GCM, then Argon2id, stopping at the first
 * mismatch, and keeps one outcome per process in g_result under g_mutex. Each check returns a
 * failure message or nothing. On success the measured Argon2id time goes to
 * setExpectedDerivationTime before the report is stored. On failure the message becomes a
 * CRYPTO_SELF_TEST_FAILED error, which is cached as well, so the vectors are not run again in the
 * same process.
 */
#include "core/crypto/self_test.h"

#include <array>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/crypto/master_key.h"
#include "core/crypto/sealing.h"

namespace zelvora::crypto {
namespace {

// Reads two hex digits per byte. A trailing odd digit is ignored, and empty text gives an empty
// vector, which the empty HKDF salt and info and the empty GCM plaintext rely on.
std::vector<std::uint8_t> hex(std::string_view text) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
  }
  return out;
}

bool same(const base::SecretBytes& a, const std::vector<std::uint8_t>& b) {
  return a.equals(base::SecretBytes::copyOf(b));
}

// Views the characters as bytes without copying, so the span lives only as long as the text's
// storage. The string literals passed here have static storage.
std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::optional<std::string> checkHkdf() {
  struct Vector {
    std::string_view ikm, salt, info, okm;
  };
  // RFC 5869 test cases 1 and 3 (SHA-256); case 3 has an empty salt, as the
  // repository password derivation does.
  const std::array<Vector, 2> vectors{{
      {"0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b", "000102030405060708090a0b0c", "f0f1f2f3f4f5f6f7f8f9",
       "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865"},
      {"0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b", "", "",
       "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8"},
  }};
  for (const auto& v : vectors) {
    const auto expected = hex(v.okm);
    // The output length comes from the expected answer, so each vector also checks derivation at
    // that length.
    auto okm = hkdfSha256(hex(v.ikm), hex(v.salt), hex(v.info), expected.size());
    if (!okm || !same(*okm, expected)) {
      return "HKDF-SHA256 vector mismatch";
    }
  }
  return std::nullopt;
}

std::optional<std::string> checkAesGcm() {
  // GCM specification test cases 13 and 14: 256-bit zero key, zero IV.
  const auto key = base::SecretBytes(32);
  const auto iv = hex("000000000000000000000000");
  struct Vector {
    std::string_view plain, cipher, tag;
  };
  const std::array<Vector, 2> vectors{{
      {"", "", "530f8afbc74536b9a963b4f1c4cb738b"},
      {"00000000000000000000000000000000", "cea7403d4d606b6e074ec5d3baf39d18",
       "d0d1c8a799996bf0265b98b5d48ab919"},
  }};
  for (const auto& v : vectors) {
    auto sealed = sealAesGcmWithIv(key, iv, hex(v.plain));
    if (!sealed) {
      return "AES-256-GCM seal failed";
    }
    // Builds the whole container in the sealing layout: version, IV, tag, then ciphertext. The
    // empty plaintext gives just the 29-byte header.
    std::vector<std::uint8_t> expected{SEALED_VERSION};
    expected.insert(expected.end(), iv.begin(), iv.end());
    const auto tag = hex(v.tag);
    const auto ct = hex(v.cipher);
    expected.insert(expected.end(), tag.begin(), tag.end());
    expected.insert(expected.end(), ct.begin(), ct.end());
    if (*sealed != expected) {
      return "AES-256-GCM vector mismatch";
    }
    // Reopening the sealed bytes checks the tag check and decryption path, not only encryption.
    auto opened = unsealAesGcm(key, *sealed);
    if (!opened || !same(*opened, hex(v.plain))) {
      return "AES-256-GCM open mismatch";
    }
  }
  return std::nullopt;
}

std::optional<std::string> checkArgon2id(std::chrono::nanoseconds& took) {
  // Pinned from libargon2 (the reference implementation) at t=3, m=64 MiB, p=1.
  const auto expected = hex("a7b08cd785faa706fcb1e651ca6a85d493fa791c1647db0f7103c6be5026bcb1");
  const auto start = std::chrono::steady_clock::now();
  // Uses the default parameters so the pinned answer covers the derivation actually used. The
  // elapsed time is written to `took` even when the answer then mismatches.
  auto key = argon2idDefault(bytesOf("zelvora-self-test"), bytesOf("zelvora-salt-16b"));
  took = std::chrono::steady_clock::now() - start;
  if (!key || !same(*key, expected)) {
    return "Argon2id vector mismatch";
  }
  return std::nullopt;
}

std::mutex g_mutex;
std::optional<std::expected<SelfTestReport, CryptoError>> g_result;

}  // namespace

std::expected<SelfTestReport, CryptoError> runCryptoSelfTest() {
  // The lock is held for the whole run, so concurrent first callers wait and then share one result
  // instead of running the vectors twice.
  std::lock_guard lock(g_mutex);
  if (g_result) {
    return *g_result;
  }
  SelfTestReport report;
  std::optional<std::string> failure = checkHkdf();
  if (!failure) {
    failure = checkAesGcm();
  }
  if (!failure) {
    failure = checkArgon2id(report.argon2idDuration);
  }
  if (failure) {
    g_result = std::unexpected(CryptoError{CRYPTO_SELF_TEST_FAILED, *failure});
  } else {
    setExpectedDerivationTime(report.argon2idDuration);
    g_result = report;
  }
  return *g_result;
}

// False before any run and after a failed run, since g_result is then empty or holds an error.
bool cryptoSelfTestPassed() {
  std::lock_guard lock(g_mutex);
  return g_result.has_value() && g_result->has_value();
}

}  // namespace zelvora::crypto
