#include "core/session/login.h"

#include "core/api/auth.h"

namespace zelvora::session {

std::expected<nlohmann::json, api::ApiFailure> login(AuthState& auth, const nlohmann::json& body,
                                                     const api::CancelToken* signal) {
  nlohmann::json sent = body;
  if (sent.is_object()) {
    if (auto totp = sent.find("totp_code"); totp != sent.end() && totp->is_string() && totp->get_ref<const std::string&>().empty()) {
      sent.erase(totp);
    }
  }
  auto response = api::login(sent, signal);
  api::wipeJson(sent);
  if (!response) return std::unexpected(std::move(response.error()));
  auth.setSession(std::move(*response));
  return auth.publicState();
}

}  // namespace zelvora::session
