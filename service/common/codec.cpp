/*
 * Wraps libsodium for the service's encodings, hashing, randomness and timing-independent
 * comparison, and does base32 by hand with a shifting bit buffer. Encoders size their output from
 * libsodium's length helpers and trim the NUL terminator libsodium writes. Decoders return nullopt
 * when a character falls outside their alphabet. initCrypto must have succeeded before the other
 * functions here are used.
 */
#include "service/common/codec.h"

#include <sodium.h>

#include <vector>

namespace zelvora::service {
namespace {

const unsigned char* bytesOf(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

constexpr std::string_view BASE32_ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

// sodium_base64_encoded_len counts the terminating NUL; for example, 3 bytes in the original
// variant give 5, trimmed to the 4 characters of text.
std::string sodiumBase64(std::string_view bytes, int variant) {
  std::string out(sodium_base64_encoded_len(bytes.size(), variant), '\0');
  sodium_bin2base64(out.data(), out.size(), bytesOf(bytes), bytes.size(), variant);
  out.resize(out.size() - 1);  // drop the terminating NUL
  return out;
}

}  // namespace

bool initCrypto() { return sodium_init() >= 0; }

std::string randomBytes(std::size_t count) {
  std::string out(count, '\0');
  randombytes_buf(out.data(), count);
  return out;
}

std::uint32_t randomBelow(std::uint32_t bound) { return randombytes_uniform(bound); }

std::string base64Encode(std::string_view bytes) { return sodiumBase64(bytes, sodium_base64_VARIANT_ORIGINAL); }

std::string base64UrlEncode(std::string_view bytes) {
  return sodiumBase64(bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
}

std::optional<std::string> base64Decode(std::string_view text) {
  // Unpadded input is rejected because its length is not a multiple of 4. The buffer of size/4*3
  // bytes is an upper bound: "QQ==" gets 3 bytes and ends with length 1.
  if (text.empty() || text.size() % 4 != 0) return std::nullopt;
  std::string out(text.size() / 4 * 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                        nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

std::string base32Encode(std::string_view bytes) {
  std::string out;
  std::uint32_t buffer = 0;
  int bits = 0;
  // Only the low bits still pending matter; older bits shifted out of the 32-bit buffer are never
  // read again.
  for (unsigned char c : bytes) {
    buffer = (buffer << 8) | c;
    bits += 8;
    while (bits >= 5) {
      out.push_back(BASE32_ALPHABET[(buffer >> (bits - 5)) & 31U]);
      bits -= 5;
    }
  }
  // Leftover bits are padded with zeros to a final character: the byte 0xFF gives "7" from its top
  // 5 bits, then (0xFF<<2)&31 = 28, which is "4", so the result is "74".
  if (bits > 0) out.push_back(BASE32_ALPHABET[(buffer << (5 - bits)) & 31U]);
  return out;
}

std::optional<std::string> base32Decode(std::string_view text) {
  std::string out;
  std::uint32_t buffer = 0;
  int bits = 0;
  for (char raw : text) {
    if (raw == '=' || raw == ' ') continue;
    const char c = (raw >= 'a' && raw <= 'z') ? static_cast<char>(raw - 'a' + 'A') : raw;
    const auto pos = BASE32_ALPHABET.find(c);
    if (pos == std::string_view::npos) return std::nullopt;
    buffer = (buffer << 5) | static_cast<std::uint32_t>(pos);
    bits += 5;
    // Fewer than 8 leftover bits at the end are dropped without error. Empty input gives an empty
    // string, not nullopt.
    if (bits >= 8) {
      out.push_back(static_cast<char>((buffer >> (bits - 8)) & 0xFFU));
      bits -= 8;
    }
  }
  return out;
}

std::string hexEncode(std::string_view bytes) {
  // sodium_bin2hex writes a NUL after the digits, so one extra byte is allocated and then cut off.
  std::string out(bytes.size() * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), bytesOf(bytes), bytes.size());
  out.resize(bytes.size() * 2);
  return out;
}

std::string sha256Hex(std::string_view data) {
  std::string digest(crypto_hash_sha256_BYTES, '\0');
  crypto_hash_sha256(reinterpret_cast<unsigned char*>(digest.data()), bytesOf(data), data.size());
  // The 32-byte digest is returned as 64 lower-case hex characters.
  return hexEncode(digest);
}

bool constantTimeEquals(std::string_view a, std::string_view b) {
  // Texts of different lengths return at once, so only the length comparison takes data-dependent
  // time.
  if (a.size() != b.size()) return false;
  return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace zelvora::service
