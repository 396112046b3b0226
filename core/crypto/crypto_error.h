// CryptoError: the failure of a key-hierarchy operation. It carries nothing
// beyond the program's error shape, so it is that shape: a stable upper-case
// code, a fixed diagnostic message (never shown raw to users, never containing
// key material), kind Local.
#pragma once

#include "base/error.h"

namespace zelvora::crypto {

using CryptoError = base::Error;

// Stable codes.
inline constexpr const char* CRYPTO_INVALID_INPUT = "CRYPTO_INVALID_INPUT";
inline constexpr const char* CRYPTO_UNSUPPORTED = "CRYPTO_UNSUPPORTED";
inline constexpr const char* CRYPTO_OPEN_FAILED = "CRYPTO_OPEN_FAILED";
inline constexpr const char* CRYPTO_INTERNAL = "CRYPTO_INTERNAL";
inline constexpr const char* DERIVATION_IN_PROGRESS = "DERIVATION_IN_PROGRESS";
inline constexpr const char* CRYPTO_SELF_TEST_FAILED = "CRYPTO_SELF_TEST_FAILED";

}  // namespace zelvora::crypto
