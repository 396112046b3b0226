#include "core/flows/unlock_flow.h"

#include <future>

#include "core/crypto/master_key.h"
#include "core/crypto/sealing.h"
#include "core/flows/account_key.h"
#include "core/log/log.h"

namespace zelvora::flows {
namespace {

constexpr const char* LOG_TARGET = "zelvora_desktop_lib::unlock";
// With nothing to wait for, the timer still looks again now and then.
constexpr std::chrono::hours IDLE_WAIT{1};

// The service's lock duration from a 423 reply. A missing, zero or negative
// duration would leave no countdown to end the lock, so it counts as the
// default.
long lockSecondsOf(const api::ApiFailure& failure) {
  const auto details = failure.details();
  if (details.is_object()) {
    const auto it = details.find("retry_after_seconds");
    if (it != details.end() && it->is_number_integer() && it->get<long>() > 0) return it->get<long>();
  }
  return SERVER_LOCK_DEFAULT_SECONDS;
}

}  // namespace

UnlockFlow::UnlockFlow(FlowServices services, vault::RepoState& vault, base::Clock& clock, StateSink sink)
    : services_(std::move(services)), vault_(vault), clock_(clock), signal_(clock), core_("unlock", std::move(sink)) {
  timer_ = std::thread([this] { timerLoop(); });
}

UnlockFlow::~UnlockFlow() {
  {
    auto lock = core_.lock();
    stopping_ = true;
  }
  signal_.signal();
  timer_.join();
}

FlowReply<UnlockState> UnlockFlow::state() { return core_.current(); }

void UnlockFlow::forgetView() {
  UnlockState& s = core_.state();
  s.phase = UnlockPhase::Loading;
  s.hasRecord = false;
  s.error.reset();
  s.derivePercent = 0;
  s.serverStatus.reset();
  record_.reset();
}

void UnlockFlow::startServerLock(long seconds) {
  UnlockState& s = core_.state();
  const auto now = clock_.now();
  s.lockedUntil = now + std::chrono::seconds(seconds);
  s.serverCountdown = seconds;
  nextTick_ = now + std::chrono::seconds(1);
  s.phase = UnlockPhase::Lockout;
  s.error = ErrorRef::ofKey("desktop.bootstrap.errorServerLocked");
  signal_.signal();
}

void UnlockFlow::startLocalLock() {
  UnlockState& s = core_.state();
  s.lockedUntil = clock_.now() + LOCKOUT_MS;
  s.phase = UnlockPhase::Lockout;
  s.error = ErrorRef::ofKey("desktop.bootstrap.errorLockout");
  signal_.signal();
}

std::optional<base::Clock::time_point> UnlockFlow::nextDeadline() {
  const UnlockState& s = core_.state();
  if (s.serverCountdown > 0 && nextTick_) return nextTick_;
  return s.lockedUntil;
}

bool UnlockFlow::tick(base::Clock::time_point now) {
  UnlockState& s = core_.state();
  const auto unlockForm = [&] {
    s.lockedUntil.reset();
    if (s.phase == UnlockPhase::Lockout) {
      s.phase = UnlockPhase::Prompt;
      s.error.reset();
    }
  };
  if (s.serverCountdown > 0 && nextTick_) {
    if (now < *nextTick_) return false;
    if (s.serverCountdown <= 1) {
      s.serverCountdown = 0;
      nextTick_.reset();
      unlockForm();
    } else {
      --s.serverCountdown;
      *nextTick_ += std::chrono::seconds(1);
    }
    return true;
  }
  if (s.lockedUntil && now >= *s.lockedUntil) {
    unlockForm();
    return true;
  }
  return false;
}

void UnlockFlow::timerLoop() {
  auto lock = core_.lock();
  while (!stopping_) {
    const auto deadline = nextDeadline();
    lock.unlock();
    const auto woke = signal_.waitUntil(deadline.value_or(clock_.now() + IDLE_WAIT));
    lock.lock();
    if (stopping_ || woke == base::ClockSignal::Wait::Signalled) continue;  // the state changed: look again
    if (tick(clock_.now())) core_.push(lock);
  }
}

FlowResult<UnlockState> UnlockFlow::enter() {
  auto lock = core_.lock();
  auto step = core_.beginStep(lock);
  if (!step) return std::unexpected(step.error());
  UnlockState& s = core_.state();
  const auto account = services_.accountId();
  if (account != lockAccount_) {
    // Another account's failures and lock are not this one's.
    s = UnlockState{};
    nextTick_.reset();
    lockAccount_ = account;
  }
  forgetView();
  signal_.signal();
  if (!services_.hasAccessToken()) return core_.reply(lock, Route::Setup);

  // Both requests at once; a failed status only means no status is known.
  auto [record, status] = step->outside([&] {
    auto statusCall = std::async(std::launch::async, [this] { return services_.getMasterUnsealStatus(); });
    auto kdf = services_.getAccountMasterKdf();
    return std::pair(std::move(kdf), statusCall.get());
  });
  if (!record) {
    if (record.error().status() == 401) {
      step->outside([&] { services_.clearSession(); });
      return core_.reply(lock, Route::Setup);
    }
    s.phase = UnlockPhase::ServerError;
    return core_.reply(lock);
  }
  if (!record->has_value()) return core_.reply(lock, Route::Setup);  // the wizard's master password form
  record_ = std::move(**record);
  s.hasRecord = true;
  if (status) {
    s.serverStatus = *status;
    if (status->locked && status->retryAfterSeconds.value_or(0) > 0) {
      startServerLock(*status->retryAfterSeconds);
      return core_.reply(lock);
    }
  }
  if (s.lockedUntil && clock_.now() < *s.lockedUntil) {
    // A lock of this account that ran while the view was away.
    s.phase = UnlockPhase::Lockout;
    s.error = ErrorRef::ofKey(s.serverCountdown > 0 ? "desktop.bootstrap.errorServerLocked"
                                                    : "desktop.bootstrap.errorLockout");
    return core_.reply(lock);
  }
  s.phase = UnlockPhase::Prompt;
  return core_.reply(lock);
}

FlowResult<UnlockState> UnlockFlow::submit(base::SecretBytes password) {
  auto lock = core_.lock();
  auto step = core_.beginStep(lock);
  if (!step) return std::unexpected(step.error());
  UnlockState& s = core_.state();
  s.error.reset();
  if (!record_ || password.empty() || s.phase == UnlockPhase::ServerError) return core_.reply(lock);
  if (s.lockedUntil && clock_.now() < *s.lockedUntil) {
    s.error = ErrorRef::ofKey("desktop.bootstrap.errorLockout");
    return core_.reply(lock);
  }
  s.phase = UnlockPhase::Deriving;
  s.derivePercent = 0;
  const auto record = *record_;
  const auto progress = core_.progress(&UnlockState::derivePercent);

  auto derived = step->outside([&] { return deriveAccountMasterKey(password, record.salt, progress); });
  if (!derived) {
    s.phase = UnlockPhase::ServerError;  // a salt that does not decode, a derivation that failed
    return core_.reply(lock);
  }
  auto opened = step->outside([&] { return crypto::unsealRecoveryKeyFromServer(derived->key, record.recoveryKeySealed); });
  if (!opened) {
    derived->key.clear();  // no master key survives a failed opening
    s.localFailures += 1;
    auto report = step->outside([&] { return services_.recordMasterUnsealAttempt(false); });
    if (!report && report.error().status() == 423) {
      startServerLock(lockSecondsOf(report.error()));
    } else if (s.localFailures >= MAX_ATTEMPTS) {
      startLocalLock();
    } else {
      s.phase = UnlockPhase::Prompt;
      s.error = ErrorRef::ofKey("desktop.bootstrap.errorWrongPassword");
    }
    return core_.reply(lock);
  }

  // The password is right.
  opened->clear();
  const auto account = services_.accountId();
  auto found = step->outside([&]() -> std::expected<std::optional<std::string>, crypto::CryptoError> {
    (void)services_.recordMasterUnsealAttempt(true);  // a failed report never blocks an unlock
    auto repoPassword = crypto::deriveDesktopKopiaRepoPassword(derived->key);
    if (!repoPassword) return std::unexpected(repoPassword.error());
    auto forRepo = repoPassword->clone();
    if (auto held = vault_.setMasterKey(std::move(derived->key), std::move(*repoPassword)); !held) {
      return std::unexpected(crypto::CryptoError{held.error().code, held.error().message});
    }
    // The vault's repository is this account's, or none.
    std::optional<std::string> configFile;
    if (account && !account->empty()) configFile = services_.findLocalRepo(*account, forRepo);
    vault_.setConfigFile(configFile);
    vault_.setRepoInitialized(configFile.has_value());
    return configFile;
  });
  if (!found) {
    s.phase = UnlockPhase::ServerError;
    return core_.reply(lock);
  }
  s.phase = UnlockPhase::Prompt;
  s.derivePercent = 100;
  s.localFailures = 0;
  s.lockedUntil.reset();
  log::info(LOG_TARGET, "vault unlocked", {});
  // No repository of the account on this device yet: the wizard's repository step.
  const bool needsRepository = account && !account->empty() && !found->has_value();
  return core_.reply(lock, needsRepository ? Route::Setup : Route::Dashboard);
}

FlowResult<UnlockState> UnlockFlow::leave() {
  auto lock = core_.lock();
  auto step = core_.beginStep(lock);
  if (!step) return std::unexpected(step.error());
  forgetView();
  return core_.reply(lock);
}

}  // namespace zelvora::flows
