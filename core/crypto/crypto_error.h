// CryptoError: the failure of a key-hierarchy operation. `code` is stable and
// upper-case; `message` is the fixed diagnostic text (never shown raw to users,
// never containing key material).
#pragma once

#include <string>

namespace zelvora::crypto {

struct CryptoError {
  std::string code;
  std::string message;
};

// Stable codes.
inline constexpr const char* CRYPTO_INVALID_INPUT = "CRYPTO_INVALID_INPUT";
inline constexpr const char* CRYPTO_UNSUPPORTED = "CRYPTO_UNSUPPORTED";
inline constexpr const char* CRYPTO_OPEN_FAILED = "CRYPTO_OPEN_FAILED";
inline constexpr const char* CRYPTO_INTERNAL = "CRYPTO_INTERNAL";
inline constexpr const char* DERIVATION_IN_PROGRESS = "DERIVATION_IN_PROGRESS";
inline constexpr const char* CRYPTO_SELF_TEST_FAILED = "CRYPTO_SELF_TEST_FAILED";

}  // namespace zelvora::crypto
