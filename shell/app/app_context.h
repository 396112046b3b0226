// AppContext: the objects the core shares between its commands, for the life
// of the window: the event hub (pushes to the page), the session, the vault
// state, the scheduler state with the receiving end of its event channel, the
// kopia executor and the plug-ins' environment. Later flows register their
// commands with one call, `registerXxxCommands(Router&, AppContext&)`.
//
// Thread safety: the members are set up on the main thread before the first
// command runs and are not replaced afterwards; each shared object guards
// itself.
#pragma once

#include <memory>

#include "shell/plugins/plugins.h"
#include "shell/router/event_hub.h"
#include "shell/router/router.h"

namespace zelvora::scheduler {
class SchedulerState;
class EventReceiver;
class RunReporter;
}  // namespace zelvora::scheduler
namespace zelvora::session {
class AuthState;
}
namespace zelvora::vault {
class RepoState;
}
namespace zelvora::kopia {
class KopiaExecutor;
}

namespace zelvora::shell {

struct AppContext {
  AppContext();
  ~AppContext();
  AppContext(const AppContext&) = delete;
  AppContext& operator=(const AppContext&) = delete;

  EventHub events;
  PluginEnvironment plugins;
  std::shared_ptr<scheduler::SchedulerState> scheduler;
  std::unique_ptr<scheduler::EventReceiver> schedulerEvents;  // taken by the run reporter
  std::unique_ptr<scheduler::RunReporter> runReporter;
  std::shared_ptr<session::AuthState> auth;
  std::shared_ptr<vault::RepoState> repo;
  std::shared_ptr<const kopia::KopiaExecutor> executor;

  // Creates the event channel and the scheduler state (start-up steps 2, 3)
  // and the session, vault and executor where this build has them.
  void createState();
  // The start-up hook: starts the run reporter in the background.
  void startBackgroundTasks();
  // Stops background tasks (on exit).
  void stopBackgroundTasks();
};

// The core's own commands: app_info, session_state, auth_login, auth_logout,
// vault_state and the four scheduler commands.
void registerCoreCommands(Router& router, AppContext& context);

}  // namespace zelvora::shell
