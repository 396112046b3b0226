// The master key and the repository password.
//
// master password + the account's salt --Argon2id--> master key (32 bytes)
// master key --HKDF-SHA256, info "kopia-repo-password.v1"--> repository password
//
// Both derivations are deterministic, so every device of an account derives
// the same keys from the same master password. Derivation always runs with
// DEFAULT_MASTER_KDF_PARAMS whatever record the service returned.
//
// Threads: deriveMasterKey blocks its caller for the whole derivation (about
// 0.1 s here) and must be called from a worker thread, never from the UI loop.
// Progress callbacks run on the calling thread. Only one derivation may run in
// the process at a time; a second one is refused with DERIVATION_IN_PROGRESS.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/crypto/crypto_error.h"
#include "base/secret_bytes.h"

namespace zelvora::crypto {

inline constexpr std::size_t MASTER_KEY_SALT_BYTES = 16;
inline constexpr std::size_t MASTER_KEY_LENGTH = 32;
inline constexpr std::string_view KOPIA_PASSWORD_INFO = "kopia-repo-password.v1";
inline constexpr std::size_t KOPIA_REPO_PASSWORD_LENGTH = 43;

struct KdfParams {
  int version = 1;
  std::string algorithm = "argon2id";
  std::uint32_t m = 65536;  // KiB
  std::uint32_t t = 3;
  std::uint32_t p = 1;
  bool operator==(const KdfParams&) const = default;
};

inline const KdfParams DEFAULT_MASTER_KDF_PARAMS{};

// Fraction of the derivation done, from 0 to 1, growing monotonically; the last
// call is always exactly 1 on success.
using ProgressCallback = std::function<void(double fraction)>;

struct DerivedMasterKey {
  base::SecretBytes key;  // MASTER_KEY_LENGTH bytes
  KdfParams params;
  std::vector<std::uint8_t> salt;
};

// `password` is taken as its UTF-8 bytes, untrimmed. `params` is checked for its
// algorithm only; the derivation uses the defaults. Progress is reported at
// least every `progressInterval`.
std::expected<DerivedMasterKey, CryptoError> deriveMasterKey(
    std::string_view password, std::span<const std::uint8_t> salt,
    const std::optional<KdfParams>& params = std::nullopt, const ProgressCallback& progress = {},
    std::chrono::milliseconds progressInterval = std::chrono::milliseconds(50));

// The entry point of the views: the fixed parameters.
std::expected<DerivedMasterKey, CryptoError> deriveDesktopMasterKey(
    std::string_view password, std::span<const std::uint8_t> salt,
    const ProgressCallback& progress = {});

// 43 characters of base64url without padding.
std::expected<base::SecretBytes, CryptoError> deriveKopiaRepoPassword(const base::SecretBytes& masterKey);
std::expected<base::SecretBytes, CryptoError> deriveDesktopKopiaRepoPassword(const base::SecretBytes& masterKey);

// The raw HKDF-SHA256 primitive (also used by the self-test vectors).
std::expected<base::SecretBytes, CryptoError> hkdfSha256(std::span<const std::uint8_t> ikm,
                                                   std::span<const std::uint8_t> salt,
                                                   std::span<const std::uint8_t> info,
                                                   std::size_t length);

// The raw Argon2id call at the default parameters, without progress or guard
// (the self-test and the benchmark use it).
std::expected<base::SecretBytes, CryptoError> argon2idDefault(std::span<const std::uint8_t> password,
                                                        std::span<const std::uint8_t> salt);

// Expected duration of one derivation, used to turn elapsed time into a
// progress fraction (libsodium offers no hook into Argon2's passes). The crypto
// self-test measures it once at start-up; before that a conservative 1 s holds.
void setExpectedDerivationTime(std::chrono::nanoseconds duration);
std::chrono::nanoseconds expectedDerivationTime();

}  // namespace zelvora::crypto
