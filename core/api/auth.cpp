/*
 * Converts a validator error into an InvalidRequest failure and performs sign-in. The password is
 * briefly placed in a JSON body, validated, sent through apiFetch and wiped, and the reply's token
 * is moved into SecretBytes.
 */
#include "core/api/auth.h"

#include "records/auth.h"

namespace zelvora::api {

ApiFailure invalidRequestFrom(const records::ValidationError& error) {
  nlohmann::json issues = nlohmann::json::array();
  // Each issue becomes a {"path","message"} object in the "issues" array of the details.
  for (const auto& issue : error.issues) issues.push_back({{"path", issue.path}, {"message", issue.message}});
  return ApiFailure::invalidRequest(error.description(), {{"issues", std::move(issues)}});
}

std::expected<LoginResponse, ApiFailure> login(const LoginBody& body, const CancelToken* signal) {
  // The one place the password becomes a JSON text; both copies are wiped.
  nlohmann::json sent = {{"email", body.email}, {"password", std::string(base::revealText(body.password))}};
  if (!body.totpCode.empty()) sent["totp_code"] = body.totpCode;
  auto validBody = records::loginBodySchema().parse(sent);
  wipeJson(sent);
  // A body that fails loginBodySchema returns here, after sent is wiped and before any request is
  // made.
  if (!validBody) return std::unexpected(invalidRequestFrom(validBody.error()));

  ApiFetchOptions options{.method = Method::Post, .body = std::move(*validBody), .signal = signal};
  auto reply = apiFetch("/auth/login", options, &records::loginResponseSchema());
  // apiFetch wipes only its dumped text, so the JSON body it was given is wiped here.
  wipeJson(*options.body);
  if (!reply) return std::unexpected(std::move(reply.error()));

  LoginResponse response{
      .accessToken = base::SecretBytes::fromText((*reply)["access_token"].get_ref<const std::string&>()),
      .expiresIn = (*reply)["expires_in"].get<double>(),
      .user = (*reply)["user"],
      .account = (*reply)["account"],
      .isAdmin = (*reply)["is_admin"].get<bool>()};
  // user and account were copied into the response before this wipe; only the token leaves the
  // reply, as SecretBytes.
  wipeJson(*reply);
  return response;
}

}  // namespace zelvora::api
