// Signing in: checks the sign-in body, asks the service, and on success fills
// the session in one step.
//
// Threads: blocking; call from a worker thread, never the UI thread.
#pragma once

#include <expected>

#include "core/api/api_error.h"
#include "core/api/auth.h"
#include "core/api/http_client.h"
#include "core/session/auth_state.h"

namespace zelvora::session {

// A body that breaks loginBodySchema fails with InvalidRequest and sends
// nothing. On success the session holds the new token, user and account; on
// failure the session is left as it was.
std::expected<void, api::ApiFailure> login(AuthState& auth, const api::LoginBody& body,
                                           const api::CancelToken* signal = nullptr);

}  // namespace zelvora::session
