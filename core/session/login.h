// Signing in: checks the sign-in body, asks the service, and on success fills
// the session in one step.
//
// Threads: blocking; call from a worker thread, never the UI thread.
#pragma once

#include <expected>

#include <nlohmann/json.hpp>

#include "core/api/api_error.h"
#include "core/api/http_client.h"
#include "core/session/auth_state.h"

namespace zelvora::session {

// `body` is {email, password, totp_code?} as the sign-in form sent it; a
// totp_code that is empty is left out (never sent as an empty text). A body
// that breaks loginBodySchema fails with InvalidRequest and sends nothing.
// On success the session holds the new token, user and account, and the
// public state ({isAuthenticated, user, account}, no token) is returned. On
// failure the session is left as it was.
std::expected<nlohmann::json, api::ApiFailure> login(AuthState& auth, const nlohmann::json& body,
                                                     const api::CancelToken* signal = nullptr);

}  // namespace zelvora::session
