// The core's own commands, open to the main window: application identity,
// session and vault state for the page, sign-in and sign-out, and the four
// scheduler commands.
#include <cstdlib>
#include <memory>

#include "base/secret_bytes.h"

#include "shell/app/app_context.h"
#include "shell/app/identity.h"
#include "shell/assets/content_policy.h"

#if ZELVORA_SHELL_HAS_SCHEDULER
#include "core/scheduler/commands.h"
#endif
#if ZELVORA_SHELL_HAS_VAULT
#include "core/vault/repo_state.h"
#endif

namespace zelvora::shell {

using nlohmann::json;

#if ZELVORA_SHELL_HAS_SESSION
void registerSessionCommands(Router& router, AppContext& context);  // session_commands.cpp
std::shared_ptr<const base::SecretBytes> sessionAccessToken(AppContext& context);
#endif
#if ZELVORA_SHELL_HAS_FLOWS
void registerFlowCommands(Router& router, AppContext& context);  // flow_commands.cpp
#endif
#if ZELVORA_SHELL_HAS_VAULT
void registerVaultStorePlugin(Router& router);  // vault_store_plugin.cpp

// What the page sees of the vault: flags and the configuration path only.
json vaultStateFor(const json& snapshot) {
  return {{"hasMasterKey", snapshot.value("unlocked", false)},
          {"repoInitialized", snapshot.value("repoInitialized", false)},
          {"configFile", snapshot.contains("configFile") ? snapshot["configFile"] : json(nullptr)},
          {"activeSourcePath", snapshot.contains("activeSourcePath") ? snapshot["activeSourcePath"] : json(nullptr)}};
}
#endif

namespace {

// The service base of the core (without "/v1"): $ZELVORA_API_BASE_URL when
// set, else the development service.
std::string serviceOrigin() {
  std::string base = DEV_SERVICE_ORIGIN;
  if (const char* env = std::getenv("ZELVORA_API_BASE_URL"); env && *env) base = env;
  while (!base.empty() && base.back() == '/') base.pop_back();
  if (base.ends_with("/v1")) base.resize(base.size() - 3);
  return base;
}

#if ZELVORA_SHELL_HAS_SCHEDULER
void registerSchedulerCommands(Router& router, AppContext& context) {
  auto state = context.scheduler;
  router.add("scheduler_start", [state](const json& args) { return scheduler::schedulerStart(*state, args); });
  router.add("scheduler_stop", [state](const json& args) { return scheduler::schedulerStop(*state, args); });
  router.add("scheduler_status", [state](const json& args) { return scheduler::schedulerStatus(*state, args); });
  router.add("scheduler_sync_from_api", [state, &context](const json& args) -> CommandResult {
    // The access token comes from the core's session, never from the page,
    // and goes only to the service origins the content policy names.
    if (args.contains("accessToken")) return fail(INVALID_ARGUMENT, "the access token is not taken from the page");
    auto base = args.contains("apiBaseUrl") && args["apiBaseUrl"].is_string() ? args["apiBaseUrl"].get<std::string>()
                                                                              : serviceOrigin();
    while (!base.empty() && base.back() == '/') base.pop_back();
    if (base != serviceOrigin() && base != DEV_SERVICE_ORIGIN && base != PRODUCTION_API_ORIGIN) {
      return fail(INVALID_ARGUMENT, "apiBaseUrl must be the service's own address");
    }
#if ZELVORA_SHELL_HAS_SESSION
    const auto token = sessionAccessToken(context);
    if (!token || token->empty()) return fail("NOT_SIGNED_IN", "sign in before syncing the scheduler");
    return scheduler::syncFromApi(*state, base, token->clone());
#else
    (void)context;
    return fail("NOT_SIGNED_IN", "sign in before syncing the scheduler");
#endif
  });
}
#endif

}  // namespace

void registerCoreCommands(Router& router, AppContext& context) {
  router.add("app_info", [](const json&) -> CommandResult {
    return json{{"name", PRODUCT_NAME}, {"version", APP_VERSION}, {"identifier", BUNDLE_IDENTIFIER}};
  });
#if ZELVORA_SHELL_HAS_VAULT
  registerVaultStorePlugin(router);
  if (auto repo = context.repo) {
    router.add("vault_state", [repo](const json&) -> CommandResult { return vaultStateFor(repo->snapshot()); });
    repo->subscribe([events = &context.events](const json& snapshot) {
      events->emit("vault_changed", vaultStateFor(snapshot));
    });
  }
#else
  router.add("vault_state", [](const json&) -> CommandResult {
    return json{{"hasMasterKey", false}, {"repoInitialized", false}, {"configFile", nullptr}};
  });
#endif
#if ZELVORA_SHELL_HAS_SESSION
  registerSessionCommands(router, context);
#else
  router.add("session_state", [](const json&) -> CommandResult {
    return json{{"isAuthenticated", false}, {"user", nullptr}, {"account", nullptr}};
  });
  router.add("auth_login", [](const json&) -> CommandResult {
    return fail(UNAVAILABLE, "sign-in is not available in this build");
  });
  router.add("auth_logout", [&context](const json&) -> CommandResult {
#if ZELVORA_SHELL_HAS_VAULT
    if (context.repo) context.repo->lock();
#else
    (void)context;
#endif
    return nullptr;
  });
#endif
#if ZELVORA_SHELL_HAS_FLOWS
  if (context.auth && context.repo) registerFlowCommands(router, context);
#endif
#if ZELVORA_SHELL_HAS_SCHEDULER
  if (context.scheduler) registerSchedulerCommands(router, context);
#else
  (void)context;
#endif
}

}  // namespace zelvora::shell
