/*
 * Turns a password into the 32-byte master key, and that key into the repository password.
 * deriveMasterKey validates its input and takes a process-wide flag so only one derivation runs.
 * It then runs libsodium's Argon2id on a worker thread while the calling thread reports progress
 * by comparing elapsed time with an estimate kept in a second global. The repository password is
 * an HKDF-SHA256 expansion of the master key through OpenSSL's EVP_KDF, written as base64url.
 */
#include "core/crypto/master_key.h"

#include <openssl/core_names.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <fmt/format.h>
#include <mutex>
#include <thread>

#include "core/crypto/encoding.h"

namespace zelvora::crypto {
namespace {

// Set by the one DerivationGuard that wins the compare-exchange, and cleared only by that guard.
std::atomic<bool> g_derivationRunning{false};
// Expected derivation time in nanoseconds; it is 1 s until setExpectedDerivationTime stores a
// measurement.
std::atomic<std::int64_t> g_expectedNanos{1'000'000'000};

std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Releases the process-wide "one derivation at a time" flag on every path.
struct DerivationGuard {
  // True only for the guard that flipped the flag from false to true; a refused guard must not
  // clear a flag that another derivation holds.
  bool owned = false;
  DerivationGuard() {
    bool expected = false;
    owned = g_derivationRunning.compare_exchange_strong(expected, true);
  }
  ~DerivationGuard() {
    if (owned) {
      g_derivationRunning.store(false);
    }
  }
  DerivationGuard(const DerivationGuard&) = delete;
  DerivationGuard& operator=(const DerivationGuard&) = delete;
};

}  // namespace

void setExpectedDerivationTime(std::chrono::nanoseconds duration) {
  // Floors the estimate at 1 ms so the progress fraction never divides by zero.
  g_expectedNanos.store(std::max<std::int64_t>(duration.count(), 1'000'000));
}

std::chrono::nanoseconds expectedDerivationTime() {
  return std::chrono::nanoseconds(g_expectedNanos.load());
}

std::expected<base::SecretBytes, CryptoError> argon2idDefault(std::span<const std::uint8_t> password,
                                                        std::span<const std::uint8_t> salt) {
  base::ensureSodium();
  // crypto_pwhash takes a salt of exactly crypto_pwhash_SALTBYTES (16) with no length argument, so
  // other sizes are refused here.
  if (salt.size() != crypto_pwhash_SALTBYTES) {
    return std::unexpected(CryptoError{CRYPTO_INVALID_INPUT, "argon2id: salt must be 16 bytes"});
  }
  const auto& d = DEFAULT_MASTER_KDF_PARAMS;
  base::SecretBytes out(MASTER_KEY_LENGTH);
  auto w = out.writable();
  // libsodium's Argon2id is version 0x13 with p = 1.
  if (crypto_pwhash(w.data(), w.size(), reinterpret_cast<const char*>(password.data()),
                    password.size(), salt.data(), d.t, static_cast<std::size_t>(d.m) * 1024U,
                    crypto_pwhash_ALG_ARGON2ID13) != 0) {
    return std::unexpected(CryptoError{CRYPTO_INTERNAL, "argon2id: out of memory"});
  }
  return out;
}

std::expected<DerivedMasterKey, CryptoError> deriveMasterKey(
    std::string_view password, std::span<const std::uint8_t> salt,
    const std::optional<KdfParams>& params, const ProgressCallback& progress,
    std::chrono::milliseconds progressInterval) {
  // All input checks come before the guard, so malformed calls fail without touching the
  // process-wide flag.
  if (password.empty()) {
    return std::unexpected(CryptoError{CRYPTO_INVALID_INPUT, "deriveMasterKey: parola boş olamaz"});
  }
  if (salt.size() != MASTER_KEY_SALT_BYTES) {
    return std::unexpected(CryptoError{
        CRYPTO_INVALID_INPUT,
        fmt::format("deriveMasterKey: salt {} byte olmalı, {} byte alındı", MASTER_KEY_SALT_BYTES,
                    salt.size())});
  }
  // Only the algorithm is read from params; its costs are ignored and the defaults apply.
  if (params && params->algorithm != "argon2id") {
    return std::unexpected(CryptoError{
        CRYPTO_UNSUPPORTED,
        fmt::format("deriveMasterKey: desteklenmeyen algoritma \"{}\"", params->algorithm)});
  }
  DerivationGuard guard;
  // Another derivation holds the flag, and returning here leaves the flag set for that one.
  if (!guard.owned) {
    return std::unexpected(
        CryptoError{DERIVATION_IN_PROGRESS, "deriveMasterKey: bir türetme zaten sürüyor"});
  }

  // libsodium gives no hook into Argon2's passes, so the work runs on its own
  // thread while this one reports elapsed time against the cost measured at
  // start-up, capped below 1 until the work is really done.
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  // A placeholder error that the worker overwrites before it sets finished.
  std::expected<base::SecretBytes, CryptoError> result = std::unexpected(CryptoError{});
  // Captures password and salt by reference; the join below runs before any return, so both
  // outlive the worker.
  std::thread worker([&] {
    auto r = argon2idDefault(bytesOf(password), salt);
    std::lock_guard lock(mutex);
    result = std::move(r);
    finished = true;
    done.notify_one();
  });

  const auto start = std::chrono::steady_clock::now();
  // Read once, so a measurement stored during this derivation does not change this run's scale.
  const double expected = static_cast<double>(expectedDerivationTime().count());
  double last = 0.0;
  if (progress) {
    progress(0.0);
  }
  {
    std::unique_lock lock(mutex);
    // Wakes each interval or on notify. The predicate covers a notify sent before waiting began
    // and spurious wakes, and is true only once the result is stored.
    while (!done.wait_for(lock, progressInterval, [&] { return finished; })) {
      if (progress) {
        const double elapsed =
            static_cast<double>((std::chrono::steady_clock::now() - start).count());
        // Past the estimate the bar creeps towards (never reaches) 0.99.
        double f = elapsed <= expected ? 0.95 * elapsed / expected
                                       : 0.95 + 0.04 * (1.0 - expected / elapsed);
        // Clamping to 0.99 and to the last value keeps reports below 1 and never decreasing.
        f = std::max(last, std::min(f, 0.99));
        last = f;
        // The callback runs without the lock, so the worker can store its result meanwhile and a
        // slow callback does not hold it up.
        lock.unlock();
        progress(f);
        lock.lock();
      }
    }
  }
  // Waiting ended only with finished set, so join returns promptly and the result is safe to read.
  worker.join();
  if (!result) {
    return std::unexpected(result.error());
  }
  if (result->size() != MASTER_KEY_LENGTH) {
    return std::unexpected(CryptoError{CRYPTO_INTERNAL, "deriveMasterKey: beklenmeyen anahtar uzunluğu"});
  }
  // 1.0 is reported only on success, after the key length is checked.
  if (progress) {
    progress(1.0);
  }
  // Reports the default params whatever was passed in, and copies the salt so the result owns it.
  return DerivedMasterKey{std::move(*result), DEFAULT_MASTER_KDF_PARAMS,
                          std::vector<std::uint8_t>(salt.begin(), salt.end())};
}

std::expected<DerivedMasterKey, CryptoError> deriveDesktopMasterKey(
    std::string_view password, std::span<const std::uint8_t> salt, const ProgressCallback& progress) {
  // Passes the defaults explicitly; they pass the algorithm check and change nothing else.
  return deriveMasterKey(password, salt, DEFAULT_MASTER_KDF_PARAMS, progress);
}

std::expected<base::SecretBytes, CryptoError> hkdfSha256(std::span<const std::uint8_t> ikm,
                                                   std::span<const std::uint8_t> salt,
                                                   std::span<const std::uint8_t> info,
                                                   std::size_t length) {
  EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
  if (kdf == nullptr) {
    return std::unexpected(CryptoError{CRYPTO_INTERNAL, "hkdf: not available"});
  }
  EVP_KDF_CTX* ctx = EVP_KDF_CTX_new(kdf);
  // The context keeps its own reference to the method, so the fetched handle is released at once.
  EVP_KDF_free(kdf);
  if (ctx == nullptr) {
    return std::unexpected(CryptoError{CRYPTO_INTERNAL, "hkdf: no context"});
  }
  // A non-const buffer because the OSSL_PARAM constructor takes char*; length 0 lets OpenSSL
  // measure the string.
  char digest[] = "SHA256";
  // An empty salt extracts with HMAC's zero-length key, which equals the
  // default salt of HashLen zero bytes; OpenSSL wants no salt parameter then.
  OSSL_PARAM params[5];
  // Up to four parameters plus the terminator fill the five slots; n counts the ones present.
  std::size_t n = 0;
  params[n++] = OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0);
  params[n++] = OSSL_PARAM_construct_octet_string(
      OSSL_KDF_PARAM_KEY, const_cast<std::uint8_t*>(ikm.data()), ikm.size());
  if (!salt.empty()) {
    params[n++] = OSSL_PARAM_construct_octet_string(
        OSSL_KDF_PARAM_SALT, const_cast<std::uint8_t*>(salt.data()), salt.size());
  }
  params[n++] = OSSL_PARAM_construct_octet_string(
      OSSL_KDF_PARAM_INFO, const_cast<std::uint8_t*>(info.data()), info.size());
  params[n] = OSSL_PARAM_construct_end();
  base::SecretBytes out(length);
  auto w = out.writable();
  // Derives exactly length bytes into the locked buffer. The context is freed before the result is
  // checked, and any failure returns CRYPTO_INTERNAL.
  const int ok = EVP_KDF_derive(ctx, w.data(), w.size(), params);
  EVP_KDF_CTX_free(ctx);
  if (ok != 1) {
    return std::unexpected(CryptoError{CRYPTO_INTERNAL, "hkdf: derivation failed"});
  }
  return out;
}

std::expected<base::SecretBytes, CryptoError> deriveKopiaRepoPassword(const base::SecretBytes& masterKey) {
  if (masterKey.size() != MASTER_KEY_LENGTH) {
    return std::unexpected(CryptoError{
        CRYPTO_INVALID_INPUT, fmt::format("deriveKopiaRepoPassword: master key {} byte olmalı, {} byte alındı",
                                          MASTER_KEY_LENGTH, masterKey.size())});
  }
  // Uses an empty salt and the fixed info label; the 32 output bytes become 43 base64url
  // characters.
  auto okm = hkdfSha256(reveal(masterKey), {}, bytesOf(KOPIA_PASSWORD_INFO), 32);
  if (!okm) {
    return std::unexpected(okm.error());
  }
  return encodeBase64UrlSecret(reveal(*okm));
}

std::expected<base::SecretBytes, CryptoError> deriveDesktopKopiaRepoPassword(const base::SecretBytes& masterKey) {
  // Forwards unchanged, so both names give the same password.
  return deriveKopiaRepoPassword(masterKey);
}

}  // namespace zelvora::crypto
