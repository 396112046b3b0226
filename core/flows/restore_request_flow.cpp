/*
 * Drives a banner for the restore of a request the service marked accepted. accepted checks the
 * record and whether the vault is unlocked. folder starts a private RestoreFlow into the chosen
 * folder plus a worker running finish, which waits for that restore to settle, answers any
 * conflict with KeepBoth and reports success through complete_. Each run carries the generation
 * current when it started, and only the run equal to bannerRun_ writes the banner, so a newer
 * request or a closed banner silences an older run while it keeps working. Finished runs are
 * joined later, by reapFinished or the destructor.
 */
#include "core/flows/restore_request_flow.h"

#include <atomic>
#include <chrono>

#include "core/api/api_error.h"
#include "core/flows/restore_request_rules.h"
#include "core/log/log.h"

namespace zelvora::flows {
namespace {

constexpr const char* LOG_TARGET = "zelvora_desktop_lib::restore_requests";
constexpr const char* REPO_LOCKED_KEY = "desktop.restoreRequests.restoreFlow.repoLocked";

// These are phase names as they appear in RestoreFlow's pushed JSON; only these stages update the
// banner's stage and percent.
bool engineStage(std::string_view phase) {
  return phase == "restoring" || phase == "verifying" || phase == "placing";
}

std::string textOf(const nlohmann::json& record, const char* name) {
  const auto it = record.find(name);
  return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The banner's text for a restore that did not end well.
ErrorRef failureOf(const RestoreState& restored) {
  if (restored.phase == RestorePhase::Done) {
    // Done with an error means placement failed. With 3 problems the text ends "3 file(s) could
    // not be placed", and a missing code falls back to RESTORE_PLACE_FAILED.
    const auto problems = restored.outcome ? restored.outcome->problems.size() : 0;
    return ErrorRef::ofText(restoreFailureMessage(restored.errorCode.empty() ? "RESTORE_PLACE_FAILED" : restored.errorCode,
                                                  std::nullopt,
                                                  std::to_string(problems) + " file(s) could not be placed"));
  }
  // errorMessage is preferred over errorDetail. With no code and no message, the restore's own
  // catalogue key (for example errorTarget) is shown as it is.
  const std::string& message = restored.errorMessage.empty() ? restored.errorDetail : restored.errorMessage;
  if (restored.errorCode.empty() && message.empty() && restored.error) return *restored.error;
  return ErrorRef::ofText(restoreFailureMessage(restored.errorCode, restored.errorExitCode, message));
}

}  // namespace

// Each folder() call gets its own Run, held by unique_ptr so its address stays fixed for the
// lambdas that capture it. `settled` and `changed` form the handshake between follow, which runs
// as the restore's sink, and finish. `finished` is atomic because reapFinished reads it without
// `mutex`.
struct RestoreRequestFlow::Run {
  std::uint64_t generation = 0;
  std::string requestId;
  std::string snapshotId;
  std::string targetDir;
  base::Clock::time_point started;
  std::unique_ptr<RestoreFlow> restore;
  std::thread worker;
  std::mutex mutex;
  std::condition_variable changed;
  bool settled = false;  // the restore reached an end or a question; guarded by `mutex`
  std::atomic<bool> finished{false};
};

RestoreRequestFlow::RestoreRequestFlow(vault::RepoState& vault, std::shared_ptr<const kopia::KopiaExecutor> executor,
                                       base::Clock& clock, CompleteRequestCall complete,
                                       std::function<void()> onReported, StateSink sink)
    : vault_(vault),
      executor_(std::move(executor)),
      clock_(clock),
      complete_(std::move(complete)),
      onReported_(std::move(onReported)),
      core_("restore_request", std::move(sink)) {}

RestoreRequestFlow::~RestoreRequestFlow() {
  std::list<std::unique_ptr<Run>> runs;
  {
    std::lock_guard held(runsMutex_);
    // The runs are taken out under runsMutex_, so no reaper can touch them during teardown.
    runs.swap(runs_);
  }
  // All runs are cancelled before any is joined, so they wind down side by side.
  for (auto& run : runs) (void)run->restore->cancel();
  for (auto& run : runs) {
    if (run->worker.joinable()) run->worker.join();
    // The RestoreFlow is destroyed only after the worker that calls it has been joined.
    run->restore.reset();
  }
}

void RestoreRequestFlow::reapFinished() {
  std::list<std::unique_ptr<Run>> done;
  {
    std::lock_guard held(runsMutex_);
    for (auto it = runs_.begin(); it != runs_.end();) {
      // `finished` is the last write in finish, so joining such a run returns at once.
      if ((*it)->finished) {
        done.push_back(std::move(*it));
        it = runs_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& run : done) {
    if (run->worker.joinable()) run->worker.join();
    run->restore.reset();
  }
}

FlowReply<RestoreRequestState> RestoreRequestFlow::state() { return core_.current(); }

FlowResult<RestoreRequestState> RestoreRequestFlow::enter() {
  auto lock = core_.lock();
  RestoreRequestState& s = core_.state();
  if (s.phase != RequestRestorePhase::Running) {
    s = RestoreRequestState{};
    // A restore whose banner was closed shows again when it ends.
    if (!dismissed_) bannerRun_ = 0;
  }
  return core_.reply(lock);
}

FlowResult<RestoreRequestState> RestoreRequestFlow::accepted(const nlohmann::json& record) {
  const std::string id = textOf(record, "id");
  const std::string snapshotId = textOf(record, "snapshot_id");
  // A field that is missing or not a string reads as empty, which refuses the record.
  if (id.empty() || snapshotId.empty() || textOf(record, "status") != "accepted") {
    return std::unexpected(base::Error::local(FLOW_WRONG_STEP, "the request is not accepted"));
  }
  // The vault is checked before the banner lock is taken; the password copy exists only for this
  // test and is dropped at once.
  const bool unlocked = vault_.configFile().has_value() && [&] {
    auto password = vault_.cloneRepoPassword();
    return password && !password->empty();
  }();
  auto lock = core_.lock();
  // Every accepted request takes a new generation, so runs of earlier requests stop writing the
  // banner.
  bannerRun_ = ++generation_;
  dismissed_ = false;
  RestoreRequestState& s = core_.state();
  s = RestoreRequestState{};
  s.requestId = id;
  s.snapshotId = snapshotId;
  // A locked vault goes straight to Failed. folder() then refuses, because the phase is not
  // Starting.
  if (!unlocked) {
    s.phase = RequestRestorePhase::Failed;
    s.error = ErrorRef::ofKey(REPO_LOCKED_KEY);
    log::warn(LOG_TARGET, "restore of an accepted request not started: the repository is locked", {{"request", id}});
  } else {
    s.phase = RequestRestorePhase::Starting;
  }
  return core_.reply(lock);
}

FlowResult<RestoreRequestState> RestoreRequestFlow::folder(const std::string& requestId,
                                                          std::optional<std::string> targetDir) {
  auto run = std::make_unique<Run>();
  {
    auto lock = core_.lock();
    RestoreRequestState& s = core_.state();
    if (s.phase != RequestRestorePhase::Starting || s.requestId != requestId) {
      return std::unexpected(base::Error::local(FLOW_WRONG_STEP, "no restore of this request waits for a folder"));
    }
    // No folder was chosen, for instance when the picker was closed.
    if (!targetDir || targetDir->empty()) {
      // The request stays accepted at the service; nothing runs.
      s.phase = RequestRestorePhase::Cancelled;
      return core_.reply(lock);
    }
    s.phase = RequestRestorePhase::Running;
    s.targetDir = *targetDir;
    s.stage = "restoring";
    s.percent.reset();
    // The run records the banner's generation at this moment; follow and finish compare against
    // it.
    run->generation = bannerRun_;
    run->requestId = s.requestId;
    run->snapshotId = s.snapshotId;
    run->targetDir = *targetDir;
    run->started = clock_.now();
    core_.push(lock);
  }
  // Earlier finished runs are reaped before a new one is added, so they do not pile up.
  reapFinished();

  // The restore pushes its first state from start(), so the banner's lock is
  // not held here.
  Run* r = run.get();
  // The sink binds follow to this Run. `r` stays valid because the Run lives in runs_ until
  // reapFinished finds it finished.
  r->restore = std::make_unique<RestoreFlow>(vault_, executor_, clock_,
                                             [this, r](const nlohmann::json& event) { follow(*r, event); });
  auto started = r->restore->start(r->snapshotId, r->targetDir);
  auto lock = core_.lock();
  // Either start returned an error, or its checks left the restore Idle with a reason. The
  // restore's locked-vault key is swapped for this flow's key.
  if (!started || started->state.phase == RestorePhase::Idle) {
    ErrorRef error = !started ? ErrorRef::ofText(started.error().message)
                              : started->state.error.value_or(ErrorRef::ofKey("desktop.restore.errorTarget"));
    if (error.key == "desktop.restore.errorRepoLocked") error = ErrorRef::ofKey(REPO_LOCKED_KEY);
    failBanner(lock, *r, std::move(error));
    lock.unlock();
    // No worker was started, so the restore is destroyed here and the Run is discarded when the
    // function returns.
    r->restore.reset();
    return core_.current();
  }
  // The worker starts only after start succeeded, and the Run joins runs_ only once it has a
  // worker to join.
  r->worker = std::thread([this, r] { finish(*r); });
  {
    std::lock_guard held(runsMutex_);
    runs_.push_back(std::move(run));
  }
  return core_.reply(lock);
}

FlowResult<RestoreRequestState> RestoreRequestFlow::dismiss() {
  auto lock = core_.lock();
  RestoreRequestState& s = core_.state();
  if (s.phase == RequestRestorePhase::Running) {
    // Closing a running banner keeps its generation, so the end of the run can still show.
    dismissed_ = true;
  } else {
    bannerRun_ = 0;
  }
  s = RestoreRequestState{};
  return core_.reply(lock);
}

void RestoreRequestFlow::follow(Run& run, const nlohmann::json& event) {
  const auto& restored = event.at("state");
  const std::string phase = restored.value("phase", "");
  // The end and question phases wake finish. Other phases, such as idle, are ignored, and for them
  // the banner lock is never taken.
  if (!engineStage(phase)) {
    if (phase == "done" || phase == "failed" || phase == "cancelled" || phase == "conflict") {
      {
        std::lock_guard held(run.mutex);
        run.settled = true;
      }
      run.changed.notify_all();
    }
    return;
  }
  auto lock = core_.lock();
  RestoreRequestState& s = core_.state();
  // A run from an older generation, a closed banner, or a banner that is no longer Running leaves
  // the banner as it is.
  if (run.generation != bannerRun_ || dismissed_ || s.phase != RequestRestorePhase::Running) return;
  bool changed = false;
  if (s.stage != phase) {
    s.stage = phase;
    // A new stage starts without a percentage, so verifying does not show the restoring figure.
    s.percent.reset();
    changed = true;
  }
  // A line without a percentage leaves the last one shown.
  const auto& percent = restored.at("progress").at("percent");
  // An unchanged value, such as a second 42.0, causes no push.
  if (percent.is_number() && s.percent != percent.get<double>()) {
    s.percent = percent.get<double>();
    changed = true;
  }
  if (changed) core_.push(lock);
}

void RestoreRequestFlow::failBanner(Lock& lock, Run& run, ErrorRef error) {
  // Only the run that owns the banner may fail it. Resetting `dismissed_` makes the failure show
  // even after the banner was closed.
  if (run.generation != bannerRun_) return;
  RestoreRequestState& s = core_.state();
  s.phase = RequestRestorePhase::Failed;
  s.stage.clear();
  s.error = std::move(error);
  dismissed_ = false;
  core_.push(lock);
}

void RestoreRequestFlow::finish(Run& run) {
  RestoreState restored;
  while (true) {
    {
      std::unique_lock held(run.mutex);
      run.changed.wait(held, [&] { return run.settled; });
      // The flag is cleared before the state is read, so a push that arrives after the read wakes
      // the loop again.
      run.settled = false;
    }
    restored = run.restore->state().state;
    if (restored.phase == RestorePhase::Conflict) {
      (void)run.restore->resolve(kopia::ConflictChoice::KeepBoth);
      continue;
    }
    if (restored.phase == RestorePhase::Done || restored.phase == RestorePhase::Failed ||
        restored.phase == RestorePhase::Cancelled) {
      break;
    }
  }

  // Done with an error, meaning failed placements, does not count as complete.
  const bool complete = restored.phase == RestorePhase::Done && !restored.error;
  {
    auto lock = core_.lock();
    if (complete && run.generation == bannerRun_) {
      RestoreRequestState& s = core_.state();
      s = RestoreRequestState{};
      s.phase = RequestRestorePhase::Completed;
      s.requestId = run.requestId;
      s.snapshotId = run.snapshotId;
      s.targetDir = run.targetDir;
      s.percent = 100.0;
      if (restored.outcome) {
        s.restored = restored.outcome->restored;
        s.keptBoth = restored.outcome->keptBoth;
      }
      dismissed_ = false;
      core_.push(lock);
    } else if (!complete && restored.phase != RestorePhase::Cancelled) {
      failBanner(lock, run, failureOf(restored));
    }
  }

  if (complete) {
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(clock_.now() - run.started);
    const auto reported =
        complete_(run.requestId, {{"target_dir", run.targetDir}, {"duration_ms", std::max<std::int64_t>(0, took.count())}});
    if (!reported) {
      // The folder stays out of the log: it names the client's files.
      log::warn(LOG_TARGET, "[restore] /complete çağrısı başarısız:",
                {{"request", run.requestId}, {"error", api::toError(reported.error()).message}});
    } else {
      log::info(LOG_TARGET, "restore request completed", {{"request", run.requestId}});
      if (onReported_) onReported_();
    }
  }
  // This is the last touch of `run`: once set, reapFinished may join this thread and destroy the
  // Run.
  run.finished = true;
}

}  // namespace zelvora::flows
