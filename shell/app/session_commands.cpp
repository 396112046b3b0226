// The session for the page, sign-out, and what a change of account does to
// the rest of the core. The access token stays in the core: the page gets
// {isAuthenticated, user, account} only, and hears of every change through
// "session_changed". Signing in is a step of the setup flow (setup_sign_in).
//
// When the session's account changes (sign-out, an expired session, another
// account signing in) the scheduler stops and forgets the jobs and the token
// it was given; when a different account signs in than the one the vault was
// filled for, the vault forgets the key and the repository. Sign-out itself
// also resets the vault.
#include <mutex>

#include "core/runs/schedule_keeper.h"
#include "core/scheduler/commands.h"
#include "core/session/auth_state.h"
#include "core/session/login.h"
#include "core/vault/repo_state.h"
#include "shell/app/registrars.h"

namespace zelvora::shell {

using nlohmann::json;

namespace {

std::optional<std::string> accountIdOf(const json& session) {
  if (!session.value("isAuthenticated", false)) return std::nullopt;
  const auto& account = session["account"];
  if (!account.is_object() || !account.contains("id") || !account["id"].is_string()) return std::nullopt;
  return account["id"].get<std::string>();
}

// Follows the session's account from one change to the next.
struct AccountWatch {
  std::mutex mutex;
  std::optional<std::string> current;
  std::optional<std::string> lastSignedIn;
};

}  // namespace

// The session's token in its holder, for the scheduler's requests; null when
// signed out.
session::AuthState::AccessToken sessionAccessToken(AppContext& context) {
  return context.auth ? context.auth->accessToken() : nullptr;
}

void registerSessionCommands(Router& router, AppContext& context) {
  auto auth = context.auth;
  auto repo = context.repo;
  auth->subscribe([events = &context.events](const json& state) { events->emit("session_changed", state); });
  auth->subscribe([watch = std::make_shared<AccountWatch>(), repo, scheduler = context.scheduler,
                   keeper = context.scheduleKeeper.get()](const json& state) {
    const auto account = accountIdOf(state);
    std::lock_guard lock(watch->mutex);
    if (account == watch->current) {
      // The same account with a new token: the scheduler syncs with it.
      if (account && keeper) keeper->refresh();
      return;
    }
    watch->current = account;
    // Runs in progress stop, the scheduler stops and forgets the jobs and the token.
    if (keeper) {
      keeper->sessionEnded();
    } else if (scheduler) {
      scheduler::schedulerForget(*scheduler);
    }
    if (account && watch->lastSignedIn && *watch->lastSignedIn != *account && repo) repo->reset();
    if (account) watch->lastSignedIn = account;
    if (account && keeper) keeper->refresh();
  });

  router.add("session_state", [auth](const json&) -> CommandResult { return auth->publicState(); });
  // Kept until the page signs in through setup_sign_in.
  router.add("auth_login", [auth](const json& args) -> CommandResult {
    std::string password = args.contains("password") && args["password"].is_string() ? args["password"].get<std::string>() : "";
    api::LoginBody body{.email = args.value("email", ""),
                        .password = base::SecretBytes::fromText(password),
                        .totpCode = args.value("totp_code", "")};
    base::wipe(password);
    auto signedIn = session::login(*auth, body);
    if (!signedIn) return std::unexpected(api::toError(signedIn.error()));
    return auth->publicState();
  });
  // Sign-out: the vault's key is zeroed and its repository forgotten, then the
  // session is dropped (which stops the scheduler). Nothing is sent to the
  // service.
  router.add("auth_logout", [auth, repo](const json&) -> CommandResult {
    if (repo) repo->reset();
    auth->clear();
    return nullptr;
  });
}

}  // namespace zelvora::shell
