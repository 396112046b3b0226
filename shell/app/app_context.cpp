#include "shell/app/app_context.h"

#include "base/clock.h"

#if ZELVORA_SHELL_HAS_SCHEDULER
#include "core/scheduler/event_channel.h"
#include "core/scheduler/run_reporter.h"
#include "core/scheduler/scheduler_state.h"
#endif
#if ZELVORA_SHELL_HAS_SESSION
#include "core/session/auth_state.h"
#endif
#if ZELVORA_SHELL_HAS_VAULT
#include "core/kopia/executor.h"
#include "core/vault/repo_state.h"
#endif

namespace zelvora::shell {

AppContext::AppContext() = default;

AppContext::~AppContext() { stopBackgroundTasks(); }

void AppContext::createState() {
#if ZELVORA_SHELL_HAS_SCHEDULER
  auto channel = scheduler::makeEventChannel();
  scheduler = std::make_shared<scheduler::SchedulerState>(std::move(channel.sender),
                                                         std::make_shared<base::SystemClock>());
  schedulerEvents = std::make_unique<scheduler::EventReceiver>(std::move(channel.receiver));
#endif
#if ZELVORA_SHELL_HAS_SESSION
  auth = std::make_shared<session::AuthState>();
#endif
#if ZELVORA_SHELL_HAS_VAULT
  repo = std::make_shared<vault::RepoState>();
  if (auto created = kopia::createSidecarExecutor("binaries/kopia")) executor = *created;
#endif
}

void AppContext::startBackgroundTasks() {
#if ZELVORA_SHELL_HAS_SCHEDULER
  if (scheduler && schedulerEvents && !runReporter) {
    runReporter = scheduler::RunReporter::start(scheduler, std::move(*schedulerEvents));
    schedulerEvents.reset();
  }
#endif
}

void AppContext::stopBackgroundTasks() {
#if ZELVORA_SHELL_HAS_SCHEDULER
  if (runReporter) runReporter->stop();
#endif
}

}  // namespace zelvora::shell
