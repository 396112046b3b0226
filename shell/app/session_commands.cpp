// Sign-in, sign-out and the session state for the page. The access token
// stays in the core: the page gets {isAuthenticated, user, account} only, and
// hears of every change through "session_changed".
#include "core/session/auth_state.h"
#include "core/session/login.h"
#include "core/vault/repo_state.h"
#include "shell/app/registrars.h"

namespace zelvora::shell {

using nlohmann::json;

// The signed-in session's token as text for the scheduler's job-list request;
// none when signed out.
std::optional<std::string> sessionAccessToken(AppContext& context) {
  const auto token = context.auth ? context.auth->accessToken() : nullptr;
  if (!token) return std::nullopt;
  return std::string(base::revealText(*token));
}

void registerSessionCommands(Router& router, AppContext& context) {
  auto auth = context.auth;
  auto repo = context.repo;
  auth->subscribe([events = &context.events](const json& state) { events->emit("session_changed", state); });

  router.add("session_state", [auth](const json&) -> CommandResult { return auth->publicState(); });
  router.add("auth_login", [auth](const json& args) -> CommandResult {
    auto state = session::login(*auth, args);
    if (!state) {
      const auto details = state.error().details();
      return fail(state.error().code(), state.error().message(), details.is_object() ? details : json(nullptr));
    }
    return *state;
  });
  // Sign-out: the vault's key is zeroed, then the session is dropped. Nothing
  // is sent to the service.
  router.add("auth_logout", [auth, repo](const json&) -> CommandResult {
    if (repo) repo->lock();
    auth->clear();
    return nullptr;
  });
}

}  // namespace zelvora::shell
