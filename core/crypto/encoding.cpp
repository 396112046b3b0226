/*
 * Converts byte strings to and from text. It uses libsodium's base64 codecs for the standard
 * padded form and the unpadded URL-safe form, and a hand-written bit loop for base32. The two
 * secret encoders write into SecretBytes rather than a std::string.
 */
#include "core/crypto/encoding.h"

#include <sodium.h>

namespace zelvora::crypto {

std::string encodeBase64(std::span<const std::uint8_t> bytes) {
  base::ensureSodium();
  // The length libsodium reports counts a trailing NUL, so 61 bytes give a capacity of 85 and an
  // 84-character result.
  const std::size_t cap = sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  std::string out(cap, '\0');
  sodium_bin2base64(out.data(), cap, bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(cap - 1);  // drop the terminating NUL
  return out;
}

std::expected<std::vector<std::uint8_t>, CryptoError> decodeBase64(std::string_view text) {
  base::ensureSodium();
  // Padded base64 always comes in whole 4-character groups, so any other length, including empty,
  // is refused before decoding.
  if (text.empty() || text.size() % 4 != 0) {
    return std::unexpected(CryptoError{CRYPTO_INVALID_INPUT, "base64: geçersiz uzunluk"});
  }
  // This is an upper bound, and padding makes the real length, written to len, smaller: 84
  // characters ending in "==" reserve 63 bytes and yield 61.
  std::vector<std::uint8_t> out(text.size() / 4 * 3);
  std::size_t len = 0;
  const char* end = nullptr;
  // With no ignore set, whitespace is not skipped, and the end check rejects input the decoder
  // stopped short of.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::unexpected(CryptoError{CRYPTO_INVALID_INPUT, "base64: geçersiz içerik"});
  }
  out.resize(len);
  return out;
}

base::SecretBytes encodeBase64UrlSecret(std::span<const std::uint8_t> bytes) {
  base::ensureSodium();
  const std::size_t cap =
      sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  base::SecretBytes buffer(cap);
  auto w = buffer.writable();
  sodium_bin2base64(reinterpret_cast<char*>(w.data()), cap, bytes.data(), bytes.size(),
                    sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  // Unpadded, 32 bytes give a capacity of 44, so the copy keeps 43 characters and leaves out the
  // NUL.
  return base::SecretBytes::copyOf(reveal(buffer).first(cap - 1));  // buffer is wiped on return
}

base::SecretBytes encodeBase32Secret(std::span<const std::uint8_t> bytes) {
  static constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
  const std::size_t bits = bytes.size() * 8;
  // Each output character carries 5 bits, rounded up: 32 bytes are 256 bits and give 52
  // characters.
  base::SecretBytes out((bits + 4) / 5);
  auto w = out.writable();
  for (std::size_t i = 0; i < w.size(); ++i) {
    unsigned value = 0;
    for (std::size_t b = 0; b < 5; ++b) {
      const std::size_t bit = i * 5 + b;
      value <<= 1;
      // Bits past the input read as zero, so the last of those 52 characters holds one data bit
      // followed by four zeros.
      if (bit < bits) {
        value |= (bytes[bit / 8] >> (7 - bit % 8)) & 1U;
      }
    }
    w[i] = static_cast<std::uint8_t>(ALPHABET[value]);
  }
  return out;
}

}  // namespace zelvora::crypto
