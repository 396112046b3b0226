#include "shell/app/app_context.h"

#include "core/kopia/executor.h"
#include "core/notifications/desktop_notifications_poller.h"
#include "core/runs/run_executor.h"
#include "core/runs/schedule_keeper.h"
#include "core/runs/vault_access.h"
#include "core/scheduler/event_channel.h"
#include "core/scheduler/run_reporter.h"
#include "core/scheduler/scheduler_state.h"
#include "core/session/auth_state.h"
#include "core/vault/repo_state.h"

namespace zelvora::shell {

AppContext::AppContext() = default;

AppContext::~AppContext() { stopBackgroundTasks(); }

void AppContext::createState() {
  clock = std::make_shared<base::SystemClock>();
  // The name is a constant and never empty, so creation cannot fail.
  executor = *kopia::createSidecarExecutor(kopia::KOPIA_SIDECAR_NAME);
  auto channel = scheduler::makeEventChannel();
  scheduler = std::make_shared<scheduler::SchedulerState>(std::move(channel.sender), clock);
  schedulerEvents = std::make_unique<scheduler::EventReceiver>(std::move(channel.receiver));
  auth = std::make_shared<session::AuthState>();
  repo = std::make_shared<vault::RepoState>();
  runExecutor = std::make_shared<runs::RunExecutor>(scheduler, executor, runs::vaultRepoAccess(repo, auth));
  scheduleKeeper = std::make_unique<runs::ScheduleKeeper>(
      scheduler, runExecutor,
      runs::KeeperHooks{.accessToken = [auth = auth] { return auth->accessToken(); },
                        .vaultReady = runs::vaultReady(repo),
                        .baseUrl = [] { return serviceOrigin(); }});
}

void AppContext::startBackgroundTasks() {
  if (scheduler && schedulerEvents && !runReporter) {
    runReporter = scheduler::RunReporter::start(scheduler, std::move(*schedulerEvents),
                                                runs::firingHandler(runExecutor));
    schedulerEvents.reset();
  }
}

void AppContext::stopBackgroundTasks() {
  // The keeper first (nothing restarts the scheduler), then the firings, then
  // the runs in progress, which complete "cancelled".
  scheduleKeeper.reset();
  // No more reads, and clicks no longer reach a window that is going away.
  if (notificationsPoller) notificationsPoller->stop();
  if (runReporter) runReporter->stop();
  if (runExecutor) runExecutor->stop();
}

}  // namespace zelvora::shell
