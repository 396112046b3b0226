/*
 * Computes and checks TOTP codes and builds the otpauth URI that enrolls an authenticator.
 * `totpStep` turns a time into a step number and `totpCode` derives one step's code. `matchTotp`
 * compares the given code against each step in the drift window, then refuses a step already used.
 */
#include "service/auth/totp.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>
#include <cstdio>

#include "service/common/codec.h"

namespace zelvora::service {
namespace {

// Keeps letters, digits, "-._~" and '@', and writes every other byte as %XX; a '+' becomes %2B and
// a space becomes %20.
std::string percentEncode(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~' || c == '@') {
      out.push_back(static_cast<char>(c));
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}

}  // namespace

std::int64_t totpStep(TimePoint t) {
  // 95 seconds after the epoch gives step 95 / 30 = 3.
  return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count() / TOTP_STEP_SECONDS;
}

std::string totpCode(std::string_view secret, std::int64_t step) {
  std::array<unsigned char, 8> counter{};
  // Writes the step as an 8-byte big-endian counter, so step 1 becomes seven zero bytes followed
  // by 0x01.
  for (int i = 7; i >= 0; --i) {
    counter[static_cast<std::size_t>(i)] = static_cast<unsigned char>(step & 0xFF);
    step >>= 8;
  }
  std::array<unsigned char, EVP_MAX_MD_SIZE> mac{};
  unsigned int macLength = 0;
  HMAC(EVP_sha1(), secret.data(), static_cast<int>(secret.size()), counter.data(), counter.size(), mac.data(),
       &macLength);
  // The low four bits of the last MAC byte choose an offset of 0 to 15. With SHA-1's 20 bytes, the
  // four bytes read from that offset stay inside the MAC.
  const unsigned offset = mac[macLength - 1] & 0x0FU;
  // The top bit is masked off, so the value is a 31-bit number.
  const std::uint32_t binary = ((mac[offset] & 0x7FU) << 24) | (mac[offset + 1] << 16) | (mac[offset + 2] << 8) |
                               mac[offset + 3];
  char digits[16];
  // The value is taken modulo 1,000,000 and zero-padded, so 4821 prints as "004821".
  std::snprintf(digits, sizeof digits, "%06u", binary % 1000000U);
  return digits;
}

std::optional<std::int64_t> matchTotp(std::string_view secret, std::string_view code, TimePoint now,
                                      std::optional<std::int64_t> lastUsedStep) {
  if (code.size() != static_cast<std::size_t>(TOTP_DIGITS)) return std::nullopt;
  const std::int64_t current = totpStep(now);
  std::optional<std::int64_t> matched;
  // With a drift of 1 this tries three steps, current − 1 through current + 1, and keeps the first
  // match.
  for (std::int64_t step = current - TOTP_DRIFT_STEPS; step <= current + TOTP_DRIFT_STEPS; ++step) {
    // Check every candidate so that the time taken does not depend on which matched.
    if (constantTimeEquals(totpCode(secret, step), code) && !matched) matched = step;
  }
  // A code whose step is at or before the last used step is refused even though it matched.
  if (matched && lastUsedStep && *matched <= *lastUsedStep) return std::nullopt;
  return matched;
}

std::string otpauthUri(std::string_view base32Secret, std::string_view email) {
  return "otpauth://totp/Zelvora:" + percentEncode(email) + "?secret=" + std::string(base32Secret) +
         "&issuer=Zelvora&algorithm=SHA1&digits=6&period=30";
}

}  // namespace zelvora::service
