/*
 * Runs a manual backup in two stages: the engine makes a snapshot, then the service registers it.
 * start() checks the request under the core lock, copies the config path and repository password
 * out of the vault, and hands them to a new worker thread that runs run(). run() tags the engine
 * input, pushes progress through the core as the engine reports it, then calls registerSnapshot(),
 * which does the service call without the lock. The registration body stays in pendingRecord_
 * until the service accepts it, so retryRegistration() can send it again. workerMutex_ serialises
 * start(), and the destructor cancels any run and joins the thread.
 */
#include "core/flows/backup_flow.h"

#include <filesystem>
#include <system_error>

#include "core/flows/snapshot_record.h"
#include "core/kopia/snapshot_create.h"
#include "core/log/log.h"
#include "core/vault/repo_lifecycle.h"
#include "records/common.h"

namespace zelvora::flows {
namespace {

constexpr const char* LOG_TARGET = "zelvora_desktop_lib::backup";
// Inclusive bounds for documentYear in refusal(): 1900 and 2200 pass, 1899 and 2201 are refused.
constexpr std::int64_t MIN_YEAR = 1900;
constexpr std::int64_t MAX_YEAR = 2200;

// A missing or unreadable path sets ec instead of throwing, so is_directory returns false and the
// source reads as missing.
bool isFolder(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_directory(std::filesystem::path(path), ec);
}

// The registration body of a snapshot the engine made, with the request's
// identifiers and year.
nlohmann::json recordBody(const kopia::CreatedSnapshot& made, const BackupRequest& request,
                          const std::string& providerPath) {
  nlohmann::json body = snapshotRecordBody(made, request.source, providerPath);
  // Each identifier and the year are added only when given, so an empty id or absent year leaves
  // its key out of the body.
  if (!request.musavirId.empty()) body["musavir_id"] = request.musavirId;
  if (!request.mukellefId.empty()) body["mukellef_id"] = request.mukellefId;
  if (request.documentYear) body["document_year"] = *request.documentYear;
  return body;
}

// The first rule the request breaks, as the catalogue key the view shows.
std::optional<std::string> refusal(const BackupRequest& request) {
  // The checks run in this order and the first hit wins: an empty source with year 1899 gives
  // errorPickFirst, not errorYear.
  if (request.source.empty()) return "desktop.backup.errorPickFirst";
  // A relative path is refused before the filesystem is asked, so it is never resolved against the
  // working directory.
  if (!std::filesystem::path(request.source).is_absolute() || !isFolder(request.source)) return "desktop.backup.errorSourceMissing";
  if (!request.musavirId.empty() && !records::isPrefixedId(request.musavirId)) return "desktop.backup.errorMusavirId";
  if (!request.mukellefId.empty() && !records::isPrefixedId(request.mukellefId)) return "desktop.backup.errorMukellefId";
  if (request.documentYear && (*request.documentYear < MIN_YEAR || *request.documentYear > MAX_YEAR)) {
    return "desktop.backup.errorYear";
  }
  return std::nullopt;
}

}  // namespace

BackupFlow::BackupFlow(FlowServices services, vault::RepoState& vault,
                       std::shared_ptr<const kopia::KopiaExecutor> executor, base::Clock& clock, StateSink sink,
                       std::function<void()> snapshotMade)
    : services_(std::move(services)), vault_(vault), executor_(std::move(executor)), clock_(clock),
      core_("backup", std::move(sink)), snapshotMade_(std::move(snapshotMade)) {}

BackupFlow::~BackupFlow() {
  {
    // The token is cancelled under the core lock because run() reads cancel_ under the same lock.
    auto lock = core_.lock();
    if (cancel_) cancel_->cancel();
  }
  // Joined after the lock is released, since the worker needs that lock to push its last state and
  // return.
  joinWorker();
}

void BackupFlow::joinWorker() {
  // Callers must not hold the core lock: a worker that is still finishing takes it on its way out.
  if (worker_.joinable()) worker_.join();
}

FlowReply<BackupState> BackupFlow::state() { return core_.current(); }

FlowResult<BackupState> BackupFlow::enter() {
  auto lock = core_.lock();
  BackupState& s = core_.state();
  // A live run is left as it is; any other phase is reset, and the pending record is dropped, so
  // an unregistered Done snapshot can no longer be retried after this.
  if (s.phase != BackupPhase::Running && s.phase != BackupPhase::Registering) {
    s = BackupState{};
    pendingRecord_.reset();
  }
  return core_.reply(lock);
}

FlowResult<BackupState> BackupFlow::start(BackupRequest request) {
  // Keeps two concurrent start() calls from both passing the busy check and both assigning
  // worker_. Assigning to a joinable std::thread calls std::terminate.
  std::lock_guard starting(workerMutex_);
  {
    auto lock = core_.lock();
    const BackupPhase phase = core_.state().phase;
    if (phase == BackupPhase::Running || phase == BackupPhase::Registering) {
      return std::unexpected(base::Error::local(FLOW_BUSY, "a backup is running"));
    }
  }
  // Must run without the core lock, which is why the busy check above sits in its own scope.
  joinWorker();  // the last run has ended; its thread may still be leaving

  auto lock = core_.lock();
  BackupState& s = core_.state();
  // Reset before the checks, so a refused request leaves an Idle state that carries only the
  // error.
  s = BackupState{};
  pendingRecord_.reset();
  if (auto key = refusal(request)) {
    s.error = ErrorRef::ofKey(*key);
    return core_.reply(lock);
  }
  const auto configFile = vault_.configFile();
  auto password = vault_.cloneRepoPassword();
  // A missing config file, a missing password and an empty password all count as a locked vault.
  if (!configFile || !password || password->empty()) {
    s.error = ErrorRef::ofKey("desktop.backup.errorRepoLocked");
    return core_.reply(lock);
  }
  if (!services_.hasAccessToken()) {
    s.error = ErrorRef::ofKey("desktop.backup.errorSignedOut");
    return core_.reply(lock);
  }
  // Where the service is told the data lies: the account's repository folder.
  std::string providerPath = *configFile;
  // Without an account id, or when its paths do not resolve, the config file's path is sent
  // instead.
  if (const auto account = services_.accountId()) {
    if (auto paths = vault::resolveRepoPaths(*account)) providerPath = paths->repoPath;
  }
  s.phase = BackupPhase::Running;
  s.source = request.source;
  s.progress.restart(clock_.now());
  // A fresh token for each run. run() reads the pointer under the lock, so cancel() and the engine
  // act on the same token.
  cancel_ = std::make_unique<base::CancelToken>();
  // The request, config path, password and provider path move into the thread, so start() returns
  // at once and the flow itself never holds the password.
  worker_ = std::thread([this, request = std::move(request), config = *configFile, pw = std::move(*password),
                         providerPath = std::move(providerPath)]() mutable {
    run(std::move(request), std::move(config), std::move(pw), std::move(providerPath));
  });
  return core_.reply(lock);
}

FlowResult<BackupState> BackupFlow::cancel() {
  auto lock = core_.lock();
  BackupState& s = core_.state();
  // Signals only a Running run that is not already cancelling. During Registering, or once the
  // engine has stopped, this just returns the state.
  if (s.phase == BackupPhase::Running && cancel_ && !s.cancelling) {
    s.cancelling = true;
    cancel_->cancel();
  }
  return core_.reply(lock);
}

void BackupFlow::run(BackupRequest request, std::string configFile, base::SecretBytes password,
                     std::string providerPath) {
  // The cancel pointer starts null and is set under the lock below, since cancel_ is guarded by
  // it.
  kopia::CreateSnapshotInput input{.sourceDir = request.source, .configFile = configFile, .repoPassword = &password,
                                   .tags = {}, .excludePatterns = {}, .cancel = nullptr};
  if (!request.musavirId.empty()) input.tags[TAG_MUSAVIR_ID] = request.musavirId;
  if (!request.mukellefId.empty()) input.tags[TAG_MUKELLEF_ID] = request.mukellefId;
  if (request.documentYear) input.tags[TAG_DOCUMENT_YEAR] = std::to_string(*request.documentYear);
  {
    auto lock = core_.lock();
    input.cancel = cancel_.get();
  }
  // Progress is applied under the core lock and pushed only when apply() reports a change.
  auto made = kopia::createSnapshot(*executor_, input, [this](const kopia::EngineProgress& report) {
    auto lock = core_.lock();
    if (core_.state().progress.apply(report, clock_.now())) core_.push(lock);
  });
  // Wiped as soon as the engine returns, before either outcome is handled.
  password.clear();

  auto lock = core_.lock();
  BackupState& s = core_.state();
  s.cancelling = false;
  if (!made) {
    const auto& e = made.error();
    // A cancelled engine ends in Cancelled with no error set. Any other failure is Failed, with
    // the engine's code and message.
    if (e.code == kopia::KOPIA_CANCELLED) {
      s.phase = BackupPhase::Cancelled;
      log::info(LOG_TARGET, "backup cancelled", {});
    } else {
      s.phase = BackupPhase::Failed;
      s.error = ErrorRef::ofKey("desktop.backup.failed");
      s.errorCode = e.code;
      s.errorDetail = e.message;
      log::warn(LOG_TARGET, "backup failed",
                {{"code", e.code}, {"exitCode", e.exitCode ? std::to_string(*e.exitCode) : std::string("-")}});
    }
    core_.push(lock);
    return;
  }
  // registered stays false until the service accepts the record.
  s.outcome = BackupOutcome{.snapshotId = made->id, .files = made->files, .sizeOriginal = made->sizeOriginal,
                            .storedBytes = made->storedBytes, .skipped = made->skipped,
                            .skippedCount = made->skippedCount, .registered = false};
  s.progress.percent = 100.0;
  s.progress.secondsLeft = 0;
  // Kept so that a refused registration can be sent again unchanged by retryRegistration().
  pendingRecord_ = recordBody(*made, request, providerPath);
  log::info(LOG_TARGET, "backup made", {{"files", std::to_string(made->files)},
                                        {"skipped", std::to_string(made->skippedCount)}});
  // Returns with the lock held again, which is why it is released explicitly before the callback.
  registerSnapshot(lock);
  lock.unlock();
  // Runs once per made snapshot, unlocked, after the first registration attempt whatever its
  // result. retryRegistration() never calls it.
  if (snapshotMade_) snapshotMade_();
}

// Precondition: the lock is held and pendingRecord_ is set. It returns with the lock held.
void BackupFlow::registerSnapshot(Lock& lock) {
  BackupState& s = core_.state();
  s.phase = BackupPhase::Registering;
  s.error.reset();
  s.errorCode.clear();
  s.errorDetail.clear();
  // Copied under the lock, since pendingRecord_ is guarded by it and the call below runs unlocked.
  const nlohmann::json body = *pendingRecord_;
  core_.push(lock);
  // The network call runs without the lock so state() and cancel() stay responsive; meanwhile
  // Registering makes start() and retryRegistration() refuse with FLOW_BUSY.
  lock.unlock();
  auto registered = services_.createSnapshotRecord(body);
  lock.lock();
  // Done either way. A refusal leaves pendingRecord_ set and registered false, which is exactly
  // what retryRegistration() looks for.
  s.phase = BackupPhase::Done;
  if (registered) {
    s.outcome->registered = true;
    pendingRecord_.reset();
  } else {
    s.error = ErrorRef::ofKey("desktop.backup.registerFailed");
    s.errorCode = registered.error().code();
    s.errorDetail = registered.error().message();
    log::warn(LOG_TARGET, "snapshot registration refused", {{"code", s.errorCode}});
  }
  core_.push(lock);
}

FlowResult<BackupState> BackupFlow::retryRegistration() {
  auto lock = core_.lock();
  BackupState& s = core_.state();
  if (s.phase == BackupPhase::Registering) return std::unexpected(base::Error::local(FLOW_BUSY, "registering"));
  // Anything other than a Done, unregistered outcome with a kept body does nothing and returns the
  // state.
  if (s.phase != BackupPhase::Done || !s.outcome || s.outcome->registered || !pendingRecord_) return core_.reply(lock);
  // Runs on the caller's thread and blocks that thread for the service call.
  registerSnapshot(lock);
  return core_.reply(lock);
}

}  // namespace zelvora::flows
