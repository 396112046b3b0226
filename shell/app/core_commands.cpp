// The core's own commands, open to the main window: application identity,
// session and vault state for the page, sign-in and sign-out, and the four
// scheduler commands.
#include <cstdlib>
#include <memory>

#include "base/secret_bytes.h"

#include "core/runs/schedule_keeper.h"
#include "core/scheduler/commands.h"
#include "core/vault/repo_state.h"
#include "shell/app/identity.h"
#include "shell/app/registrars.h"
#include "shell/assets/content_policy.h"

namespace zelvora::shell {

using nlohmann::json;

namespace {

// What the page sees of the vault: flags and the configuration path only.
json vaultStateFor(const json& snapshot) {
  return {{"hasMasterKey", snapshot.value("unlocked", false)},
          {"repoInitialized", snapshot.value("repoInitialized", false)},
          {"configFile", snapshot.contains("configFile") ? snapshot["configFile"] : json(nullptr)},
          {"activeSourcePath", snapshot.contains("activeSourcePath") ? snapshot["activeSourcePath"] : json(nullptr)}};
}

// The scheduler follows the vault: started and synced once it is unlocked with
// a repository (and someone is signed in), stopped when it locks. The page's
// four commands stay for the views that drive the scheduler themselves.
void keepSchedulerWithTheVault(AppContext& context) {
  if (!context.scheduleKeeper) return;
  context.repo->subscribe([keeper = context.scheduleKeeper.get()](const json& snapshot) {
    if (snapshot.value("unlocked", false)) {
      keeper->refresh();
    } else {
      keeper->vaultLocked();
    }
  });
}

void registerSchedulerCommands(Router& router, AppContext& context) {
  keepSchedulerWithTheVault(context);
  auto state = context.scheduler;
  router.add("scheduler_start", [state](const json& args) { return scheduler::schedulerStart(*state, args); });
  router.add("scheduler_stop", [state](const json& args) { return scheduler::schedulerStop(*state, args); });
  router.add("scheduler_status", [state](const json& args) { return scheduler::schedulerStatus(*state, args); });
  router.add("scheduler_sync_from_api", [state, &context](const json& args) -> CommandResult {
    // The access token comes from the core's session, never from the page,
    // and goes only to the one service this build signs in at: never to the
    // development service's plain-http address when sign-in went elsewhere.
    if (args.contains("accessToken")) return fail(INVALID_ARGUMENT, "the access token is not taken from the page");
    auto base = args.contains("apiBaseUrl") && args["apiBaseUrl"].is_string() ? args["apiBaseUrl"].get<std::string>()
                                                                              : serviceOrigin();
    while (!base.empty() && base.back() == '/') base.pop_back();
    if (base != serviceOrigin()) {
      return fail(INVALID_ARGUMENT, "apiBaseUrl must be the service's own address");
    }
    const auto token = sessionAccessToken(context);
    if (!token || token->empty()) return fail("NOT_SIGNED_IN", "sign in before syncing the scheduler");
    return scheduler::syncFromApi(*state, base, token->clone());
  });
}

}  // namespace

std::string serviceOrigin() {
  std::string base = DEV_SERVICE_ORIGIN;
  if (const char* env = std::getenv("ZELVORA_API_BASE_URL"); env && *env) base = env;
  while (!base.empty() && base.back() == '/') base.pop_back();
  if (base.ends_with("/v1")) base.resize(base.size() - 3);
  return base;
}

void registerCoreCommands(Router& router, AppContext& context) {
  router.add("app_info", [](const json&) -> CommandResult {
    return json{{"name", PRODUCT_NAME}, {"version", APP_VERSION}, {"identifier", BUNDLE_IDENTIFIER}};
  });
  registerVaultStorePlugin(router);
  auto repo = context.repo;
  router.add("vault_state", [repo](const json&) -> CommandResult { return vaultStateFor(repo->snapshot()); });
  repo->subscribe([events = &context.events](const json& snapshot) {
    events->emit("vault_changed", vaultStateFor(snapshot));
  });
  registerSessionCommands(router, context);
  registerFlowCommands(router, context);
  registerBackupRestoreCommands(router, context);
  registerBrowseCommands(router, context);
  registerSchedulerCommands(router, context);
  registerJobCommands(router, context);
  registerRestoreRequestCommands(router, context);
  registerSettingsCommands(router, context);
  registerDashboardCommands(router, context);
  registerNotificationCommands(router, context);
  registerOffsiteCommands(router, context);
}

}  // namespace zelvora::shell
