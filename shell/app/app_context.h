// AppContext: the objects the core shares between its commands, for the life
// of the window: the event hub (pushes to the page), the system clock, the one
// kopia sidecar executor, the session, the vault state, the scheduler state
// with the receiving end of its event channel, and the plug-ins' environment.
// Commands register with one call each, declared in shell/app/registrars.h.
//
// Thread safety: the members are set up on the main thread before the first
// command runs and are not replaced afterwards; each shared object guards
// itself.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/clock.h"
#include "shell/plugins/plugins.h"
#include "shell/router/event_hub.h"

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
namespace zelvora::runs {
class RunExecutor;
class ScheduleKeeper;
class RepositoryGate;
}  // namespace zelvora::runs
namespace zelvora::offsite {
class OffsiteSyncer;
}

namespace zelvora::notifications {
class DesktopNotifier;
class DesktopNotificationsPoller;
}  // namespace zelvora::notifications

namespace zelvora::shell {

struct AppContext {
  AppContext();
  ~AppContext();
  AppContext(const AppContext&) = delete;
  AppContext& operator=(const AppContext&) = delete;

  EventHub events;
  PluginEnvironment plugins;
  // The one source of "now" for the core's timers (lock-outs, cron firings).
  std::shared_ptr<base::Clock> clock;
  // The one way the core runs kopia: the sidecar "binaries/kopia".
  std::shared_ptr<const kopia::KopiaExecutor> executor;
  std::shared_ptr<scheduler::SchedulerState> scheduler;
  std::unique_ptr<scheduler::EventReceiver> schedulerEvents;  // taken by the run reporter
  std::unique_ptr<scheduler::RunReporter> runReporter;
  std::shared_ptr<session::AuthState> auth;
  std::shared_ptr<vault::RepoState> repo;
  // Runs of backup jobs (firings, "run now", dry runs) through the executor
  // above, with the vault's repository; the keeper starts, syncs and stops
  // the scheduler with the session and the vault.
  std::shared_ptr<runs::RunExecutor> runExecutor;
  std::unique_ptr<runs::ScheduleKeeper> scheduleKeeper;
  // Desktop notifications: the desktop's notification area as the shell
  // offers it (set before the commands register; none in browser mode, where
  // the page lists the notices), the hook that brings the window to the
  // front, and the poller over them.
  std::shared_ptr<notifications::DesktopNotifier> desktopNotifier;
  std::function<void()> raiseWindow;
  std::shared_ptr<notifications::DesktopNotificationsPoller> notificationsPoller;
  // The offsite copy after each run that stored something; the gate keeps
  // copies and runs apart. Its status changes reach the page as
  // "offsite_changed".
  std::shared_ptr<runs::RepositoryGate> repositoryGate;
  std::shared_ptr<offsite::OffsiteSyncer> offsite;

  // Creates the clock, the executor, the event channel, the scheduler state,
  // the session and the vault state (start-up steps 2, 3), and the run
  // executor and scheduler keeper over them.
  void createState();
  // The start-up hook: starts the run reporter in the background; each
  // firing becomes a run of the run executor.
  void startBackgroundTasks();
  // Stops background tasks (on exit).
  void stopBackgroundTasks();
};

// The service base of the core (without "/v1"): $ZELVORA_API_BASE_URL when
// set, else the development service (shell/app/core_commands.cpp).
std::string serviceOrigin();

}  // namespace zelvora::shell
