// Sign-in: POST "/auth/login".
//
// Threads: blocking; call from worker threads (see api_fetch.h).
#pragma once

#include <expected>

#include <nlohmann/json.hpp>

#include "core/api/api_fetch.h"
#include "base/secret_bytes.h"

namespace zelvora::api {

// The sign-in reply with the token already in locked memory. The refresh
// token that the service may send is dropped, never kept.
struct LoginResponse {
  base::SecretBytes accessToken;
  double expiresIn = 0;   // seconds; required on the wire, not otherwise used
  nlohmann::json user;    // userOutSchema record
  nlohmann::json account; // accountOutSchema record
  bool isAdmin = false;
};

// Validates `body` ({email, password, totp_code?, backup_code?}) with
// loginBodySchema; a body that breaks a rule fails with InvalidRequest and
// nothing is sent. Then posts it without a token and validates the reply with
// loginResponseSchema. "AUTH_2FA_REQUIRED" and wrong credentials arrive as
// Service failures. Every copy of the password and of the token made here is
// wiped; the caller wipes its own `body`.
std::expected<LoginResponse, ApiFailure> login(const nlohmann::json& body, const CancelToken* signal = nullptr);

// The validator's failure as an InvalidRequest ApiFailure (shared by every
// operation that checks a body before sending it).
ApiFailure invalidRequestFrom(const records::ValidationError& error);

}  // namespace zelvora::api
