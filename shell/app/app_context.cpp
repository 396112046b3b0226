#include "shell/app/app_context.h"

#include "core/kopia/executor.h"
#include "core/notifications/desktop_notifications_poller.h"
#include "core/offsite/offsite_syncer.h"
#include "core/runs/run_executor.h"
#include "core/runs/schedule_keeper.h"
#include "core/runs/vault_access.h"
#include "core/scheduler/event_channel.h"
#include "core/scheduler/run_reporter.h"
#include "core/scheduler/scheduler_state.h"
#include "core/session/auth_state.h"
#include "core/vault/repo_state.h"
#include "shell/app/registrars.h"

namespace zelvora::shell {

namespace {

std::optional<std::string> signedInAccount(const session::AuthState& auth) {
  const auto account = auth.account();
  if (!account || !account->contains("id") || !(*account)["id"].is_string()) return std::nullopt;
  return (*account)["id"].get<std::string>();
}

offsite::SyncerHooks offsiteSyncerHooks(AppContext& context) {
  return {.accountId = [auth = context.auth] { return signedInAccount(*auth); },
          .repo = runs::vaultRepoAccess(context.repo, context.auth),
          .openSecret = [repo = context.repo](std::string_view sealed) -> base::Result<base::SecretBytes> {
            base::Result<base::SecretBytes> opened =
                base::fail(base::Error::local(offsite::OFFSITE_VAULT_LOCKED, "the vault is locked"));
            repo->withSecrets([&](const base::SecretBytes* key, const base::SecretBytes*) {
              if (key != nullptr) opened = offsite::openSecret(*key, sealed);
            });
            return opened;
          },
          .changed = [&context] { context.events.emit("offsite_changed", offsiteStatus(context)); }};
}

// What the page learns of a run that ended: ids and status, nothing more.
nlohmann::json runFinishedEvent(const runs::FinishedRun& run) {
  return {{"jobId", run.jobId},
          {"runId", run.runId},
          {"trigger", runs::triggerName(run.trigger)},
          {"status", run.outcome.status},
          {"completed", run.completed},
          {"drilled", run.drill.has_value()}};
}

}  // namespace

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
  repositoryGate = std::make_shared<runs::RepositoryGate>();
  runExecutor = std::make_shared<runs::RunExecutor>(scheduler, executor, runs::vaultRepoAccess(repo, auth),
                                                    runs::ExecutorOptions{.gate = repositoryGate});
  offsite = std::make_shared<offsite::OffsiteSyncer>(executor, repositoryGate, clock,
                                                     offsiteSyncerHooks(*this));
  // The page hears of a run's end at once (its figures are stale), before the
  // offsite copy the run may start.
  runExecutor->onFinished([syncer = offsite, this](const runs::FinishedRun& run) {
    events.emit("run_finished", runFinishedEvent(run));
    syncer->afterRun(run);
  });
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
  if (offsite) offsite->stop();
}

}  // namespace zelvora::shell
