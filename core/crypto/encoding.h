// Byte-string encodings used by the key hierarchy: standard base64 with
// padding (the service's records), base64url without padding (the repository
// password) and RFC 4648 base32 without padding (the recovery key).
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/crypto/crypto_error.h"
#include "base/secret_bytes.h"

namespace zelvora::crypto {

std::string encodeBase64(std::span<const std::uint8_t> bytes);
// Strict standard base64 with padding; anything else fails.
std::expected<std::vector<std::uint8_t>, CryptoError> decodeBase64(std::string_view text);

// base64url without "=" padding, written straight into locked memory.
base::SecretBytes encodeBase64UrlSecret(std::span<const std::uint8_t> bytes);

// RFC 4648 base32 ("A-Z2-7"), most significant bit first, no padding,
// written into locked memory.
base::SecretBytes encodeBase32Secret(std::span<const std::uint8_t> bytes);

}  // namespace zelvora::crypto
