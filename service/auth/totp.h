// Time-based one-time passwords (RFC 6238): HMAC-SHA1, 30-second steps, six
// digits, the secret shared with the user's authenticator as base32.
//
// Thread safety: free functions, callable from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "service/common/time_text.h"

namespace zelvora::service {

inline constexpr int TOTP_STEP_SECONDS = 30;
inline constexpr int TOTP_DIGITS = 6;
// Codes of the step before and after the current one are accepted too (clock
// drift between phone and service).
inline constexpr int TOTP_DRIFT_STEPS = 1;

std::int64_t totpStep(TimePoint t);
// The code of one step for a raw (decoded) secret, zero-padded to six digits.
std::string totpCode(std::string_view secret, std::int64_t step);
// The step whose code matches within the drift window, or none. Codes of a
// step at or before `lastUsedStep` are refused (a code works only once).
std::optional<std::int64_t> matchTotp(std::string_view secret, std::string_view code, TimePoint now,
                                      std::optional<std::int64_t> lastUsedStep);
// otpauth://totp/Zelvora:<email>?secret=…&issuer=Zelvora&algorithm=SHA1&digits=6&period=30
std::string otpauthUri(std::string_view base32Secret, std::string_view email);

}  // namespace zelvora::service
