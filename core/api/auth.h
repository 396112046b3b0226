// Sign-in: POST "/auth/login".
//
// Threads: blocking; call from worker threads (see api_fetch.h).
#pragma once

#include <expected>
#include <string>

#include <nlohmann/json.hpp>

#include "base/secret_bytes.h"
#include "core/api/api_fetch.h"

namespace zelvora::api {

// The service asks for the account's second factor.
inline constexpr const char* AUTH_2FA_REQUIRED = "AUTH_2FA_REQUIRED";

// What the sign-in form sends. The password stays in locked memory until it
// is written into the request body, which is wiped once sent.
struct LoginBody {
  std::string email;
  base::SecretBytes password;
  // The six-digit code, or empty when the form has none: an empty code is
  // left out of the body, never sent as "".
  std::string totpCode{};
};

// The sign-in reply with the token already in locked memory. The refresh
// token that the service may send is dropped, never kept.
struct LoginResponse {
  base::SecretBytes accessToken;
  double expiresIn = 0;   // seconds; required on the wire, not otherwise used
  nlohmann::json user;    // userOutSchema record
  nlohmann::json account; // accountOutSchema record
  bool isAdmin = false;
};

// Checks the body with loginBodySchema; a body that breaks a rule fails with
// InvalidRequest and nothing is sent. Then posts it without a token and
// validates the reply with loginResponseSchema. "AUTH_2FA_REQUIRED" and wrong
// credentials arrive as Service failures. Every copy of the password and of
// the token made here is wiped.
std::expected<LoginResponse, ApiFailure> login(const LoginBody& body, const CancelToken* signal = nullptr);

// The validator's failure as an InvalidRequest ApiFailure (shared by every
// operation that checks a body before sending it).
ApiFailure invalidRequestFrom(const records::ValidationError& error);

}  // namespace zelvora::api
