/*
 * Runs a snapshot restore as a job on the flow's worker thread. The engine writes into a staging
 * folder made inside the target, the staged files are checked against the snapshot, and then they
 * are moved into the target; when places in the target are taken, the job pauses in Conflict until
 * resolve or cancel. The state lives in FlowCore, together with cancel_, staging_ and the verify
 * counts, and is read and written under the core's lock. The worker releases that lock around
 * every engine and filesystem call, then takes it again to record a phase and push. begin
 * validates and launches, run carries the steps and place finishes.
 */
#include "core/flows/restore_flow.h"

#include <filesystem>

#include "core/kopia/folder_check.h"
#include "core/kopia/progress_line.h"
#include "core/kopia/restore.h"
#include "core/kopia/snapshot_entries.h"
#include "core/log/log.h"

namespace zelvora::flows {
namespace {

namespace fs = std::filesystem;

constexpr const char* LOG_TARGET = "zelvora_desktop_lib::restore";

// In these phases the worker may still be touching the staging folder or the target. Together with
// Conflict they block a new start and survive enter.
bool underWay(RestorePhase phase) {
  return phase == RestorePhase::Restoring || phase == RestorePhase::Verifying || phase == RestorePhase::Placing;
}

}  // namespace

RestoreFlow::RestoreFlow(vault::RepoState& vault, std::shared_ptr<const kopia::KopiaExecutor> executor,
                         base::Clock& clock, StateSink sink, std::string flowName)
    : vault_(vault), executor_(std::move(executor)), clock_(clock), core_(std::move(flowName), std::move(sink)) {}

RestoreFlow::~RestoreFlow() {
  {
    // The token is cancelled under the core lock so it pairs with the run that begin recorded.
    auto lock = core_.lock();
    if (cancel_) cancel_->cancel();
  }
  // Joined without the core lock, because the worker takes that lock to record how it ended.
  joinWorker();
  // staging_ is still set only when a run was left waiting in Conflict: place and cancel both
  // clear it.
  if (staging_) kopia::removeStaging(*staging_);
}

void RestoreFlow::joinWorker() {
  if (worker_.joinable()) worker_.join();
}

FlowReply<RestoreState> RestoreFlow::state() { return core_.current(); }

FlowResult<RestoreState> RestoreFlow::enter() {
  auto lock = core_.lock();
  RestoreState& s = core_.state();
  // A Conflict is kept as well, because staging_ still holds verified files awaiting the answer.
  if (!underWay(s.phase) && s.phase != RestorePhase::Conflict) s = RestoreState{};
  return core_.reply(lock);
}

FlowResult<RestoreState> RestoreFlow::start(std::string snapshotId, std::string targetDir) {
  return begin(std::move(snapshotId), {}, std::move(targetDir));
}

FlowResult<RestoreState> RestoreFlow::startPaths(std::string snapshotId, std::vector<std::string> paths,
                                                 std::string targetDir) {
  // An empty selection must not reach begin, where empty `paths` means the whole snapshot. It is
  // refused here, with the same busy check begin makes.
  if (paths.empty()) {
    auto lock = core_.lock();
    if (underWay(core_.state().phase) || core_.state().phase == RestorePhase::Conflict) {
      return std::unexpected(base::Error::local(FLOW_BUSY, "a restore is under way"));
    }
    core_.state() = RestoreState{};
    core_.state().error = ErrorRef::ofKey("desktop.browse.errorNothingSelected");
    return core_.reply(lock);
  }
  return begin(std::move(snapshotId), std::move(paths), std::move(targetDir));
}

FlowResult<RestoreState> RestoreFlow::begin(std::string snapshotId, std::vector<std::string> paths,
                                            std::string targetDir) {
  // This lock serialises begins, so two starts cannot both pass the busy check and both assign
  // worker_. Assigning to a std::thread that is still joinable calls std::terminate.
  std::lock_guard starting(workerMutex_);
  {
    auto lock = core_.lock();
    const RestorePhase phase = core_.state().phase;
    if (underWay(phase) || phase == RestorePhase::Conflict) {
      return std::unexpected(base::Error::local(FLOW_BUSY, "a restore is under way"));
    }
  }
  // The previous worker has already recorded its final phase but may still be returning. It is
  // joined before worker_ is reused, with the core lock released.
  joinWorker();

  auto lock = core_.lock();
  RestoreState& s = core_.state();
  s = RestoreState{};
  // `s` was just reset, so a refused request also clears the previous run's result and leaves the
  // flow Idle.
  if (snapshotId.empty() || targetDir.empty()) {
    s.error = ErrorRef::ofKey("desktop.restore.errorRequired");
    return core_.reply(lock);
  }
  // Both reach the engine as bare arguments: neither may read as an option.
  if (snapshotId.front() == '-' || !std::filesystem::path(targetDir).is_absolute()) {
    s.error = ErrorRef::ofKey("desktop.restore.errorTarget");
    return core_.reply(lock);
  }
  if (!paths.empty()) {
    // The engine's own form decides what is acceptable; asked here, before
    // anything is created, so a bad selection leaves nothing behind.
    auto words = kopia::entryArguments(snapshotId, paths, targetDir);
    if (!words) {
      // sameName marks a selection in which two paths end in the same name and would collide in
      // `targetDir`.
      s.error = ErrorRef::ofKey(words.error().sameName ? "desktop.browse.errorSameName" : "desktop.browse.errorSelection");
      s.errorCode = "RESTORE_SELECTION_INVALID";
      s.errorDetail = words.error().text;
      return core_.reply(lock);
    }
  }
  const auto configFile = vault_.configFile();
  auto password = vault_.cloneRepoPassword();
  // No config, or a missing or empty password, means the vault is locked. This is checked before
  // staging, so a locked vault creates nothing.
  if (!configFile || !password || password->empty()) {
    s.error = ErrorRef::ofKey("desktop.restore.errorRepoLocked");
    return core_.reply(lock);
  }
  auto staging = kopia::makeStagingFolder(targetDir);
  if (!staging) {
    s.error = ErrorRef::ofKey("desktop.restore.errorTarget");
    s.errorCode = staging.error().code;
    s.errorDetail = staging.error().message;
    return core_.reply(lock);
  }
  s.phase = RestorePhase::Restoring;
  s.snapshotId = std::move(snapshotId);
  s.targetDir = std::move(targetDir);
  s.paths = std::move(paths);
  // The phase and progress are set before the thread starts, so this reply already shows
  // Restoring. The thread receives its own copy of the config and takes ownership of the password
  // and the staging path.
  s.progress.restart(clock_.now());
  cancel_ = std::make_unique<base::CancelToken>();
  worker_ = std::thread([this, staging = std::move(*staging), config = *configFile,
                         pw = std::move(*password)]() mutable { run(std::move(staging), std::move(config), std::move(pw)); });
  return core_.reply(lock);
}

// The caller must hold the core lock. Failed also clears `cancelling`, so the page stops showing a
// pending cancel.
void RestoreFlow::failRun(Lock& lock, const char* key, std::string code, std::string detail) {
  RestoreState& s = core_.state();
  s.phase = RestorePhase::Failed;
  s.cancelling = false;
  s.error = ErrorRef::ofKey(key);
  s.errorCode = std::move(code);
  s.errorDetail = std::move(detail);
  log::warn(LOG_TARGET, "restore failed", {{"code", s.errorCode}});
  core_.push(lock);
}

void RestoreFlow::run(fs::path staging, std::string configFile, base::SecretBytes password) {
  // The run's inputs are copied under the lock and the lock is then released, so state and cancel
  // are served while the engine works. The raw token pointer stays valid, because cancel_ is
  // replaced only in begin after this worker is joined, and destroyed only after the destructor's
  // join.
  Lock lock = core_.lock();
  const std::string snapshotId = core_.state().snapshotId;
  const fs::path target = core_.state().targetDir;
  const std::vector<std::string> paths = core_.state().paths;
  base::CancelToken* cancel = cancel_.get();
  lock.unlock();
  const auto onReport = [this](const kopia::EngineProgress& report) {
    auto held = core_.lock();
    // A push is made only when apply reports a change, which keeps the page from being flooded
    // with repeated lines.
    if (core_.state().progress.apply(report, clock_.now())) core_.push(held);
  };
  const auto dropStaging = [&] { kopia::removeStaging(staging); };

  // 1. The engine writes the snapshot into the staging folder.
  auto restored = kopia::restoreSnapshot(
      *executor_,
      {.snapshotId = snapshotId, .targetDir = staging.string(), .configFile = configFile, .repoPassword = &password,
       .cancel = cancel, .paths = paths},
      [&](const kopia::RestoreProgressEvent& event) {
        // Only progress events carry lines of interest; a line that does not parse is skipped.
        if (event.phase != kopia::RestoreProgressPhase::progress) return;
        if (auto report = kopia::parseProgressLine(event.message)) onReport(*report);
      });
  if (!restored) {
    dropStaging();
    lock.lock();
    const auto& e = restored.error();
    // An engine stopped by the token ends Cancelled, with no error fields set.
    if (e.code == kopia::KOPIA_RESTORE_CANCELLED) {
      core_.state().phase = RestorePhase::Cancelled;
      core_.state().cancelling = false;
      core_.push(lock);
      return;
    }
    std::string detail = e.message;
    // The detail joins the message and the engine's stderr tail, for example "<message>: <tail>",
    // or just the message when the tail is empty.
    if (e.stderrTail && !e.stderrTail->empty()) detail += ": " + *e.stderrTail;
    core_.state().errorExitCode = e.exitCode;
    core_.state().errorMessage = e.message;
    return failRun(lock, "desktop.restore.failed", e.code, std::move(detail));
  }

  // 2. Every restored file is read back and checked against the snapshot.
  lock.lock();
  core_.state().phase = RestorePhase::Verifying;
  // Progress restarts for the verification pass instead of continuing the restore's figures.
  core_.state().progress.restart(clock_.now());
  core_.push(lock);
  lock.unlock();
  auto checked = kopia::checkRestoredFolder(
      *executor_,
      {.snapshotId = snapshotId, .folder = staging.string(), .configFile = configFile, .repoPassword = &password,
       .cancel = cancel, .paths = paths},
      onReport);
  // The password is needed only by the two engine calls; placing works on plain files.
  password.clear();
  if (!checked || !checked->allVerified()) {
    dropStaging();
    lock.lock();
    // Verification reports its cancel under KOPIA_CANCELLED, a different code from the restore
    // step's.
    if (!checked && checked.error().code == kopia::KOPIA_CANCELLED) {
      core_.state().phase = RestorePhase::Cancelled;
      core_.state().cancelling = false;
      core_.push(lock);
      return;
    }
    if (!checked) return failRun(lock, "desktop.restore.verifyError", checked.error().code, checked.error().message);
    // For a mismatch the outcome carries the verify counts and the differing items, with every
    // placement count at zero, since nothing reached the target.
    core_.state().outcome = RestoreOutcome{.files = checked->files, .verified = checked->verified, .restored = 0,
                                           .overwritten = 0, .keptBoth = 0, .skipped = 0,
                                           .problems = checked->problems};
    return failRun(lock, "desktop.restore.verifyFailed", "RESTORE_VERIFY_FAILED",
                   std::to_string(checked->problems.size()) + " item(s) differ");
  }

  // 3. Where does it go? Taken places wait for the user's answer.
  auto scan = kopia::scanStaged(staging, target);
  lock.lock();
  checkedFiles_ = checked->files;
  verifiedFiles_ = checked->verified;
  RestoreState& s = core_.state();
  // A cancel can arrive after verification returned but before this point; the flag and the token
  // are both checked.
  if (s.cancelling || cancel->cancelled()) {
    dropStaging();
    s.phase = RestorePhase::Cancelled;
    s.cancelling = false;
    core_.push(lock);
    return;
  }
  // Set before the branch: in Conflict, resolve, cancel and the destructor find the staged files
  // through it.
  staging_ = staging;
  if (scan && scan->conflicts > 0) {
    s.phase = RestorePhase::Conflict;
    s.conflict = RestoreConflict{.count = scan->conflicts, .examples = scan->examples};
    core_.push(lock);
    return;
  }
  // No place is taken, so Skip is passed, which cannot overwrite anything.
  place(lock, kopia::ConflictChoice::Skip);
}

// Called with the lock held, from the worker (via run) or from resolve on a command thread. The
// phase becomes Placing before the lock is dropped, so a second resolve fails its Conflict check.
// staging_ is copied because placeStaged runs without the lock.
void RestoreFlow::place(Lock& lock, kopia::ConflictChoice choice) {
  RestoreState& s = core_.state();
  s.phase = RestorePhase::Placing;
  s.conflict.reset();
  const fs::path staging = *staging_;
  const fs::path target = s.targetDir;
  core_.push(lock);
  lock.unlock();
  const auto placed = kopia::placeStaged(staging, target, choice);
  lock.lock();
  // Cleared so that neither the destructor nor cancel treats the folder as waiting.
  staging_.reset();
  s.phase = RestorePhase::Done;
  s.progress.percent = 100.0;
  s.progress.secondsLeft = 0;
  s.outcome = RestoreOutcome{.files = checkedFiles_, .verified = verifiedFiles_, .restored = placed.placed,
                             .overwritten = placed.overwritten, .keptBoth = placed.keptBoth, .skipped = placed.skipped,
                             .problems = placed.failures};
  // Placement failures still end in Done, with a placeFailed error and the failed items listed in
  // `problems`.
  if (!placed.failures.empty()) {
    s.error = ErrorRef::ofKey("desktop.restore.placeFailed");
    s.errorCode = "RESTORE_PLACE_FAILED";
  }
  log::info(LOG_TARGET, "restore done", {{"restored", std::to_string(placed.placed)},
                                         {"verified", std::to_string(verifiedFiles_)},
                                         {"choice", std::string(kopia::conflictChoiceName(choice))}});
  core_.push(lock);
}

FlowResult<RestoreState> RestoreFlow::resolve(kopia::ConflictChoice choice) {
  auto lock = core_.lock();
  if (core_.state().phase != RestorePhase::Conflict || !staging_) {
    return std::unexpected(base::Error::local(FLOW_WRONG_STEP, "no conflict waits for an answer"));
  }
  place(lock, choice);
  return core_.reply(lock);
}

FlowResult<RestoreState> RestoreFlow::cancel() {
  auto lock = core_.lock();
  RestoreState& s = core_.state();
  // During Restoring and Verifying, cancel only signals: the worker notices the token and records
  // Cancelled itself. A repeated cancel is ignored through `cancelling`, and Placing cannot be
  // cancelled.
  if ((s.phase == RestorePhase::Restoring || s.phase == RestorePhase::Verifying) && cancel_ && !s.cancelling) {
    s.cancelling = true;
    cancel_->cancel();
  } else if (s.phase == RestorePhase::Conflict && staging_) {
    // At the question no worker is running, so the staging folder is removed here on the command
    // thread.
    kopia::removeStaging(*staging_);
    staging_.reset();
    s.conflict.reset();
    s.phase = RestorePhase::Cancelled;
  }
  return core_.reply(lock);
}

}  // namespace zelvora::flows
