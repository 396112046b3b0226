/*
 * Calls the service to sign in and, only on success, moves the returned session into auth; a
 * failure leaves auth untouched.
 */
#include "core/session/login.h"

namespace zelvora::session {

std::expected<void, api::ApiFailure> login(AuthState& auth, const api::LoginBody& body,
                                           const api::CancelToken* signal) {
  auto response = api::login(body, signal);
  if (!response) return std::unexpected(std::move(response.error()));
  auth.setSession(std::move(*response));
  return {};
}

}  // namespace zelvora::session
