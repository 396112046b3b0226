// The job views' commands: the jobs list, a job's detail and runs, the
// wizard's catalogue and rules, and the changes the views make. Each runs on
// a router worker with the session's token, which never leaves the core; a
// call while signed out is refused with NOT_SIGNED_IN before anything is sent.
// A change to a job syncs the scheduler again; "run now" and a dry run go
// through the run executor, the same one the scheduled firings use.
#include "core/jobs/job_commands.h"
#include "core/jobs/wizard.h"
#include "core/runs/run_executor.h"
#include "core/runs/schedule_keeper.h"
#include "core/scheduler/scheduler_state.h"
#include "core/session/auth_state.h"
#include "records/presets.h"
#include "shell/app/command_args.h"
#include "shell/app/registrars.h"

namespace zelvora::shell {

using nlohmann::json;

namespace {

json objectArg(const json& args, const char* name) {
  const auto it = args.find(name);
  return it != args.end() && it->is_object() ? *it : json::object();
}

template <typename T>
CommandResult answer(base::Result<T> result) {
  if (!result) return std::unexpected(std::move(result.error()));
  if constexpr (std::is_void_v<T>) {
    return nullptr;
  } else {
    return std::move(*result);
  }
}

// Runs `call` with the session's token, or refuses while nobody is signed in.
template <typename Call>
CommandResult signedIn(const std::shared_ptr<session::AuthState>& auth, Call&& call) {
  const auto token = auth->accessToken();
  if (!token || token->empty()) return fail("NOT_SIGNED_IN", "sign in before reading or changing jobs");
  return answer(call(token.get()));
}

// A job id is required by every call about one job.
base::Result<std::string> jobId(const json& args) {
  auto id = textArg(args, "id");
  if (id.empty()) return base::fail(base::Error::local(INVALID_ARGUMENT, "a job id is required"));
  return id;
}

// A command about one job: its id is required, then it runs signed in.
template <typename Call>
void addJobCommand(Router& router, const std::string& name, std::shared_ptr<session::AuthState> auth, Call call) {
  router.add(name, [auth = std::move(auth), call](const json& args) -> CommandResult {
    auto id = jobId(args);
    if (!id) return std::unexpected(id.error());
    return signedIn(auth, [&](const base::SecretBytes* token) { return call(token, *id, args); });
  });
}

// A job changed: the scheduler syncs again so its entries follow.
template <typename Call>
auto thenResync(runs::ScheduleKeeper* keeper, Call call) {
  return [keeper, call = std::move(call)](auto&&... args) {
    auto result = call(std::forward<decltype(args)>(args)...);
    if (result && keeper) keeper->refresh();
    return result;
  };
}

}  // namespace

void registerJobCommands(Router& router, AppContext& context) {
  auto auth = context.auth;
  auto clock = context.clock;
  auto* keeper = context.scheduleKeeper.get();

  router.add("jobs_list", [auth](const json& args) {
    return signedIn(auth, [&](const base::SecretBytes* token) { return jobs::listJobs(token, args); });
  });
  addJobCommand(router, "jobs_detail", auth, [clock](const base::SecretBytes* token, const std::string& id, const json& args) {
    return jobs::jobDetail(token, id, clock->now(), jobs::displayZone(textArg(args, "timeZone")));
  });
  addJobCommand(router, "jobs_runs", auth, [](const base::SecretBytes* token, const std::string& id, const json& args) {
    return jobs::jobRuns(token, id, args.value("offset", static_cast<std::int64_t>(0)));
  });
  router.add("jobs_create", thenResync(keeper, [auth](const json& args) {
    return signedIn(auth, [&](const base::SecretBytes* token) { return jobs::createJob(token, objectArg(args, "form")); });
  }));
  addJobCommand(router, "jobs_update", auth, thenResync(keeper, [](const base::SecretBytes* token, const std::string& id, const json& args) {
    return jobs::updateJob(token, id, objectArg(args, "form"));
  }));
  addJobCommand(router, "jobs_edit_form", auth, [](const base::SecretBytes* token, const std::string& id, const json&) {
    return jobs::editForm(token, id);
  });
  addJobCommand(router, "jobs_delete", auth, thenResync(keeper, [](const base::SecretBytes* token, const std::string& id, const json&) {
    return jobs::deleteJob(token, id);
  }));
  addJobCommand(router, "jobs_pause", auth, thenResync(keeper, [](const base::SecretBytes* token, const std::string& id, const json&) {
    return jobs::pauseJob(token, id);
  }));
  addJobCommand(router, "jobs_resume", auth, thenResync(keeper, [](const base::SecretBytes* token, const std::string& id, const json&) {
    return jobs::resumeJob(token, id);
  }));
  // The run record the service created; the run itself goes on in the core.
  // Before the scheduler's first sync it takes the session's service and token.
  addJobCommand(router, "jobs_run", auth, [executor = context.runExecutor, state = context.scheduler](
                                              const base::SecretBytes* token, const std::string& id, const json& args) {
    if (!state->credentials()) state->setCredentials({serviceOrigin(), token->clone()});
    const bool dryRun = args.contains("dryRun") && args["dryRun"].is_boolean() && args["dryRun"].get<bool>();
    return executor->start(id, dryRun ? runs::Trigger::DryRun : runs::Trigger::Manual);
  });

  // The catalogue and the wizard's rules need no service.
  router.add("jobs_presets", [](const json&) -> CommandResult { return records::backupJobsPresetsJson(); });
  router.add("jobs_wizard_catalogue", [](const json&) -> CommandResult { return jobs::wizardCatalogue(); });
  router.add("jobs_wizard_choose", [](const json& args) {
    return answer(jobs::chooseType(objectArg(args, "form"), textArg(args, "type"), textArg(args, "hint")));
  });
  router.add("jobs_wizard_source", [](const json& args) {
    return answer(jobs::sourceFor(textArg(args, "type"), objectArg(args, "fields")));
  });
}

}  // namespace zelvora::shell
