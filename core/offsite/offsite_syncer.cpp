/*
 * Runs offsite copies on one worker thread started by the constructor. request, called directly or
 * through afterRun, stores a pending trigger and send limit under mutex_ and wakes the worker.
 * loop takes the pending request and marks active_. copyOnce then loads the target, opens the
 * secret, takes the repository gate exclusively and copies, and record writes the outcome as a
 * SyncRecord. stop sets stopped_, drops any pending request and cancels cancel_ so the gate wait
 * and the copy end, then joins the thread.
 */
#include "core/offsite/offsite_syncer.h"

#include <algorithm>

#include "core/api/query_string.h"
#include "core/log/log.h"

namespace zelvora::offsite {
namespace {

namespace log = zelvora::log;
constexpr const char* TARGET = "zelvora_desktop_lib::offsite";

}  // namespace

OffsiteSyncer::OffsiteSyncer(std::shared_ptr<const kopia::KopiaExecutor> kopia,
                             std::shared_ptr<runs::RepositoryGate> gate, std::shared_ptr<base::Clock> clock,
                             SyncerHooks hooks)
    : kopia_(std::move(kopia)), gate_(std::move(gate)), clock_(std::move(clock)), hooks_(std::move(hooks)) {
  // The thread starts in the constructor body, after every member it uses, mutex_ and cancel_
  // included, has been constructed.
  worker_ = std::thread([this] { loop(); });
}

// The thread is stopped and joined before the members loop() reads are destroyed.
OffsiteSyncer::~OffsiteSyncer() { stop(); }

void OffsiteSyncer::afterRun(const runs::FinishedRun& run) {
  // Dry runs, runs that stored no snapshot, and runs that ended other than success or warning ask
  // for no copy.
  if (run.trigger == runs::Trigger::DryRun || run.outcome.snapshots.empty()) return;
  if (run.outcome.status != runs::STATUS_SUCCESS && run.outcome.status != runs::STATUS_WARNING) return;
  const auto account = hooks_.accountId ? hooks_.accountId() : std::nullopt;
  // Without an account or a saved target there is nothing to copy, and afterRun ignores request's
  // result anyway.
  if (!account || !loadTarget(*account)) return;
  (void)request(run.trigger == runs::Trigger::Manual ? "manual" : "schedule", run.sendLimitBytesPerSec);
}

base::Result<void> OffsiteSyncer::request(const std::string& trigger, std::uint64_t sendLimit) {
  const auto account = hooks_.accountId ? hooks_.accountId() : std::nullopt;
  if (!account || !loadTarget(*account)) {
    return base::fail(base::Error::local(OFFSITE_NOT_CONFIGURED, "no offsite target is set"));
  }
  std::lock_guard lock(mutex_);
  if (stopped_) return base::fail(base::Error::local(OFFSITE_STOPPED, "the program is closing"));
  // Several requests before the copy starts are one copy; a run's trigger
  // names it over the settings'.
  if (!pending_) pendingLimit_ = 0;
  // Example: pending "settings" followed by "manual" becomes "manual". Pending "schedule" followed
  // by "manual" stays "schedule".
  if (!pending_ || *pending_ == "settings") pending_ = trigger;
  // One copy for several jobs' runs keeps to the strictest of their limits.
  if (sendLimit > 0) pendingLimit_ = pendingLimit_ == 0 ? sendLimit : std::min(pendingLimit_, sendLimit);
  wake_.notify_all();
  return {};
}

bool OffsiteSyncer::syncing() const {
  std::lock_guard lock(mutex_);
  // True both while a copy runs and while one waits to start.
  return active_ || pending_.has_value();
}

bool OffsiteSyncer::waitIdle(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  // Also returns true once stopped, since no copy will run after that.
  return wake_.wait_for(lock, limit, [&] { return stopped_ || (!active_ && !pending_); });
}

void OffsiteSyncer::stop() {
  {
    std::lock_guard lock(mutex_);
    // A second call after the join returns at once. A call on the worker's own thread skips the
    // join, since a thread cannot join itself.
    if (stopped_ && !worker_.joinable()) return;
    stopped_ = true;
    pending_.reset();
    wake_.notify_all();
  }
  // Cancelling outside the lock reaches a copy waiting at the gate or in the engine.
  cancel_.cancel();
  if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) worker_.join();
}

void OffsiteSyncer::loop() {
  while (true) {
    std::string trigger;
    std::uint64_t sendLimit = 0;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopped_ || pending_.has_value(); });
      if (stopped_) return;
      trigger = std::move(*pending_);
      sendLimit = pendingLimit_;
      pending_.reset();
      pendingLimit_ = 0;
      // active_ is set in the same locked step that empties pending_, so syncing() and waitIdle
      // never see a moment with neither.
      active_ = true;
    }
    if (hooks_.changed) hooks_.changed();
    copyOnce(trigger, sendLimit);
    {
      std::lock_guard lock(mutex_);
      active_ = false;
      // Wakes waitIdle callers as well as the loop's own wait.
      wake_.notify_all();
    }
    if (hooks_.changed) hooks_.changed();
  }
}

void OffsiteSyncer::copyOnce(const std::string& trigger, std::uint64_t sendLimit) {
  const auto account = hooks_.accountId ? hooks_.accountId() : std::nullopt;
  if (!account) return;  // signed out meanwhile: nobody to copy for
  const auto stored = loadTarget(*account);
  if (!stored) return;  // removed meanwhile
  const auto started = std::chrono::steady_clock::now();
  const auto took = [&] { return std::chrono::steady_clock::now() - started; };

  auto repo = hooks_.repo ? hooks_.repo() : std::nullopt;
  // A locked vault is recorded as a failed copy so the settings show why nothing was copied.
  if (!repo) {
    record(*account, trigger,
           base::fail(base::Error::local(OFFSITE_VAULT_LOCKED, "the vault was locked before the copy")), took());
    return;
  }
  auto secret = hooks_.openSecret
                    ? hooks_.openSecret(stored->secretSealed)
                    : base::Result<base::SecretBytes>(base::fail(base::Error::local(OFFSITE_VAULT_LOCKED, "no vault")));
  if (!secret) {
    // The repository password copy is wiped on this early return as well.
    repo->password.clear();
    record(*account, trigger, std::unexpected(secret.error()), took());
    return;
  }
  // enterExclusive returning false means stop() cancelled the wait, so no record is written. A
  // missing gate is only logged and nothing is recorded.
  if (!gate_ || !gate_->enterExclusive(&cancel_)) {
    if (!gate_) log::error(TARGET, "offsite copy without a repository gate", {});
    return;  // stopped while waiting for the runs
  }
  log::info(TARGET, "offsite copy started",
            {{"trigger", trigger},
             {"bucket", stored->target.bucket},
             {"max_upload_bytes_per_sec", sendLimit > 0 ? std::to_string(sendLimit) : std::string("none")}});
  auto copied = [&] {
    // The hold lasts only for the copy and is released as the lambda returns, before the secrets
    // are wiped and the outcome recorded.
    runs::GateHold held(gate_.get(), true);
    return copyToTarget(*kopia_, repo->configFile, repo->password, stored->target, *secret, &cancel_, sendLimit);
  }();
  secret->clear();
  repo->password.clear();
  // A cancelled copy writes no record, so the last one stays as it was.
  if (!copied && copied.error().code == OFFSITE_CANCELLED) {
    log::info(TARGET, "offsite copy stopped", {});
    return;
  }
  record(*account, trigger, copied, took());
}

void OffsiteSyncer::record(const std::string& accountId, const std::string& trigger,
                           const base::Result<CopySummary>& outcome, std::chrono::steady_clock::duration took) {
  SyncRecord r;
  // The previous record is read first so a failure can carry over the last success and extend the
  // failure count.
  const auto last = loadSyncRecord(accountId);
  r.at = api::isoUtc(clock_->now());
  r.trigger = trigger;
  // The duration comes from the steady clock, while the "at" time comes from the injected clock_.
  r.durationMs = std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
  r.ok = outcome.has_value();
  if (outcome) {
    r.bytes = outcome->bytesCopied;
    r.objects = outcome->objectsCopied;
    // On success the last-success fields are this copy's, and failuresInRow stays 0.
    r.lastSuccessAt = r.at;
    r.lastSuccessBytes = r.bytes;
    log::info(TARGET, "offsite copy done",
              {{"objects", std::to_string(r.objects)}, {"bytes", std::to_string(r.bytes)},
               {"ms", std::to_string(r.durationMs)}});
  } else {
    r.errorCode = outcome.error().code;
    r.errorMessage = outcome.error().message;
    // Example: the last record failed with 2 in a row, so this gives 3. After a success or with no
    // record it gives 1.
    r.failuresInRow = (last && !last->ok ? last->failuresInRow : 0) + 1;
    if (last) {
      r.lastSuccessAt = last->lastSuccessAt;
      r.lastSuccessBytes = last->lastSuccessBytes;
    }
    const auto& details = outcome.error().details;
    log::warn(TARGET, "offsite copy failed",
              {{"code", r.errorCode},
               {"engine_code", details.is_object() && details.contains("engineCode") && details["engineCode"].is_string()
                                   ? details["engineCode"].get<std::string>()
                                   : std::string()}});
  }
  // A record that cannot be saved is only logged, and the copy's outcome is not affected.
  if (auto saved = saveSyncRecord(accountId, r); !saved) {
    log::error(TARGET, "offsite copy not recorded", {{"code", saved.error().code}});
  }
}

}  // namespace zelvora::offsite
