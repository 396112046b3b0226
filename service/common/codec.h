// Byte encodings, hashing and randomness used by the service (libsodium).
//
// Thread safety: every function may be called from any thread once
// libsodium is initialised (Service does that before serving).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zelvora::service {

// Initialises libsodium; false when it cannot be used.
bool initCrypto();

std::string randomBytes(std::size_t count);
// Uniform in [0, bound).
std::uint32_t randomBelow(std::uint32_t bound);

// Standard base64 with "=" padding (RFC 4648 section 4).
std::string base64Encode(std::string_view bytes);
// Strict standard base64 with padding; none for anything else.
std::optional<std::string> base64Decode(std::string_view text);
// base64url without padding (tokens).
std::string base64UrlEncode(std::string_view bytes);

// RFC 4648 base32 without padding, upper case (TOTP secrets).
std::string base32Encode(std::string_view bytes);
// Accepts upper or lower case, ignores "=" padding and spaces.
std::optional<std::string> base32Decode(std::string_view text);

std::string hexEncode(std::string_view bytes);
std::string sha256Hex(std::string_view data);

// Compares two texts in time that depends only on their lengths.
bool constantTimeEquals(std::string_view a, std::string_view b);

}  // namespace zelvora::service
