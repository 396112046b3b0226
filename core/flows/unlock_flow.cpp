#include "core/flows/unlock_flow.h"

#include <future>

#include "core/crypto/encoding.h"
#include "core/crypto/master_key.h"
#include "core/crypto/sealing.h"
#include "core/log/log.h"

namespace zelvora::flows {
namespace {

constexpr const char* LOG_TARGET = "zelvora_desktop_lib::unlock";
using TimePoint = base::Clock::time_point;

nlohmann::json busy() {
  return {{"error", {{"code", "FLOW_BUSY"}, {"message", "Bir deneme zaten sürüyor"}}}};
}

// The service's lock duration from a 423 reply. A missing, zero or negative
// duration would leave no countdown to end the lock, so it counts as the
// default.
long lockSecondsOf(const CallFailure& f) {
  if (f.details.is_object()) {
    auto it = f.details.find("retry_after_seconds");
    if (it != f.details.end() && it->is_number_integer() && it->get<long>() > 0) {
      return it->get<long>();
    }
  }
  return SERVER_LOCK_DEFAULT_SECONDS;
}

}  // namespace

struct UnlockFlow::Data {
  std::string phase = "loading";  // loading | prompt | deriving | serverError | lockout
  std::optional<nlohmann::json> record;
  std::optional<std::string> errorKey;
  int localFailures = 0;
  std::optional<TimePoint> lockedUntil;
  int derivePercent = 0;
  nlohmann::json serverStatus = nullptr;  // client form, or null
  long serverCountdown = 0;
  std::optional<TimePoint> nextTick;
  bool submitting = false;
};

UnlockFlow::UnlockFlow(FlowServices services, vault::RepoState& vault, base::Clock& clock, StateSink sink)
    : services_(std::move(services)),
      vault_(vault),
      clock_(clock),
      sink_(std::move(sink)),
      data_(std::make_unique<Data>()),
      timer_([this] { timerLoop(); }) {}

UnlockFlow::~UnlockFlow() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  clock_.wake();
  timer_.join();
}

nlohmann::json UnlockFlow::stateLocked() const {
  const Data& d = *data_;
  const bool showWarning = d.serverStatus.is_object() && !d.serverStatus["locked"].get<bool>() &&
                           d.serverStatus["recentFailureCount"].get<long>() > 0 && d.serverCountdown == 0;
  return {{"phase", d.phase},
          {"hasRecord", d.record.has_value()},
          {"error", d.errorKey ? nlohmann::json{{"key", *d.errorKey}} : nlohmann::json(nullptr)},
          {"localFailures", d.localFailures},
          {"locked", d.lockedUntil.has_value()},
          {"derivePercent", d.derivePercent},
          {"serverStatus", d.serverStatus},
          {"serverCountdown", d.serverCountdown},
          {"showServerWarning", showWarning},
          {"formDisabled", d.phase == "deriving" || d.phase == "lockout"}};
}

nlohmann::json UnlockFlow::state() const {
  std::lock_guard lock(mutex_);
  return stateLocked();
}

void UnlockFlow::push(std::unique_lock<std::mutex>& lock) {
  if (!sink_) {
    return;
  }
  auto event = nlohmann::json{{"flow", "unlock"}, {"state", stateLocked()}};
  lock.unlock();
  sink_(event);
  lock.lock();
}

nlohmann::json UnlockFlow::reply(std::unique_lock<std::mutex>& lock, const char* navigate) {
  push(lock);
  return {{"state", stateLocked()}, {"navigate", navigate ? nlohmann::json(navigate) : nlohmann::json(nullptr)}};
}

void UnlockFlow::startServerLockLocked(long seconds) {
  Data& d = *data_;
  const auto now = clock_.now();
  d.lockedUntil = now + std::chrono::seconds(seconds);
  d.serverCountdown = seconds;
  d.nextTick = now + std::chrono::seconds(1);
  d.phase = "lockout";
  d.errorKey = "desktop.bootstrap.errorServerLocked";
  changed_.notify_all();
  clock_.wake();
}

void UnlockFlow::timerLoop() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    Data& d = *data_;
    std::optional<TimePoint> deadline;
    if (d.serverCountdown > 0 && d.nextTick) {
      deadline = d.nextTick;
    } else if (d.lockedUntil) {
      deadline = d.lockedUntil;
    }
    if (!deadline) {
      changed_.wait(lock);
      continue;
    }
    lock.unlock();
    const bool reached = clock_.sleepUntil(*deadline);
    lock.lock();
    if (stopping_ || !reached) {
      continue;  // woken early: recompute, the state may have changed
    }
    const auto now = clock_.now();
    bool changed = false;
    if (d.serverCountdown > 0 && d.nextTick && now >= *d.nextTick) {
      if (d.serverCountdown <= 1) {
        d.serverCountdown = 0;
        d.nextTick.reset();
        d.lockedUntil.reset();
        d.phase = "prompt";
        d.errorKey.reset();
      } else {
        --d.serverCountdown;
        *d.nextTick += std::chrono::seconds(1);
      }
      changed = true;
    } else if (d.serverCountdown == 0 && d.lockedUntil && now >= *d.lockedUntil) {
      d.lockedUntil.reset();
      d.phase = "prompt";
      d.errorKey.reset();
      changed = true;
    }
    if (changed) {
      push(lock);
    }
  }
}

nlohmann::json UnlockFlow::enter() {
  std::unique_lock lock(mutex_);
  if (data_->submitting) {
    return busy();
  }
  *data_ = Data{};
  changed_.notify_all();
  clock_.wake();
  if (!services_.hasAccessToken()) {
    return reply(lock, "setup");
  }
  push(lock);
  lock.unlock();
  // Both requests at once; a failed status only means no status is known.
  auto statusCall = std::async(std::launch::async, [this] { return services_.getMasterUnsealStatus(); });
  auto record = services_.getAccountMasterKdf();
  auto status = statusCall.get();
  lock.lock();
  Data& d = *data_;
  if (!record) {
    if (record.error().apiError && record.error().status == 401) {
      lock.unlock();
      services_.clearSession();
      lock.lock();
      return reply(lock, "setup");
    }
    d.phase = "serverError";
    return reply(lock);
  }
  if (!record->has_value()) {
    return reply(lock, "setup");  // no key record: the wizard's master password form
  }
  d.record = std::move(**record);
  if (status) {
    const auto& s = *status;
    d.serverStatus = {{"locked", s.value("locked", false)},
                      {"recentFailureCount", s.value("recent_failure_count", 0L)},
                      {"windowMinutes", s.value("window_minutes", 0L)},
                      {"retryAfterSeconds", s.contains("retry_after_seconds") ? s["retry_after_seconds"] : nullptr}};
    const auto& retry = d.serverStatus["retryAfterSeconds"];
    if (d.serverStatus["locked"].get<bool>() && retry.is_number_integer() && retry.get<long>() > 0) {
      startServerLockLocked(retry.get<long>());
      return reply(lock);
    }
  }
  d.phase = "prompt";
  return reply(lock);
}

nlohmann::json UnlockFlow::submit(std::string password) {
  struct Wipe {
    std::string& s;
    ~Wipe() { base::wipe(s); }
  } wipe{password};
  std::unique_lock lock(mutex_);
  Data& d = *data_;
  if (d.submitting) {
    return busy();
  }
  d.errorKey.reset();
  if (!d.record || password.empty()) {
    return reply(lock);
  }
  if (d.lockedUntil && clock_.now() < *d.lockedUntil) {
    d.errorKey = "desktop.bootstrap.errorLockout";
    return reply(lock);
  }
  d.phase = "deriving";
  d.derivePercent = 0;
  d.submitting = true;
  const std::string saltText = (*d.record)["salt"].get<std::string>();
  const std::string sealedText = (*d.record)["recovery_key_sealed"].get<std::string>();
  push(lock);
  lock.unlock();

  auto salt = crypto::decodeBase64(saltText);
  std::optional<crypto::DerivedMasterKey> derived;
  if (salt) {
    int lastPercent = -1;
    auto key = crypto::deriveDesktopMasterKey(password, *salt, [&](double fraction) {
      const int percent = wholePercent(fraction);
      if (percent == lastPercent) {
        return;
      }
      lastPercent = percent;
      std::unique_lock inner(mutex_);
      data_->derivePercent = percent;
      push(inner);
    });
    if (key) {
      derived = std::move(*key);
    }
  }
  if (!derived) {
    lock.lock();
    d.submitting = false;
    d.phase = "serverError";
    return reply(lock);
  }

  auto opened = crypto::unsealRecoveryKeyFromServer(derived->key, sealedText);
  if (!opened) {
    derived->key.clear();  // no master key survives a failed opening
    lock.lock();
    d.localFailures += 1;
    lock.unlock();
    auto report = services_.recordMasterUnsealAttempt(false);
    lock.lock();
    d.submitting = false;
    if (!report && report.error().apiError && report.error().status == 423) {
      startServerLockLocked(lockSecondsOf(report.error()));
      return reply(lock);
    }
    if (d.localFailures >= MAX_ATTEMPTS) {
      d.lockedUntil = clock_.now() + LOCKOUT_MS;
      d.phase = "lockout";
      d.errorKey = "desktop.bootstrap.errorLockout";
      changed_.notify_all();
      clock_.wake();
    } else {
      d.phase = "prompt";
      d.errorKey = "desktop.bootstrap.errorWrongPassword";
    }
    return reply(lock);
  }

  // The password is right.
  (void)services_.recordMasterUnsealAttempt(true);  // a failed report never blocks an unlock
  opened->clear();
  auto repoPassword = crypto::deriveDesktopKopiaRepoPassword(derived->key);
  if (!repoPassword || !vault_.setMasterKey(std::move(derived->key), std::move(*repoPassword))) {
    lock.lock();
    d.submitting = false;
    d.phase = "serverError";
    return reply(lock);
  }
  const char* navigate = "dashboard";
  if (auto account = services_.accountId(); account && !account->empty()) {
    if (auto path = services_.loadRepoConfigForAccount(*account)) {
      vault_.setConfigFile(*path);
      vault_.setRepoInitialized(true);
    } else {
      navigate = "setup";  // no repository on this device yet: the wizard's repository step
    }
  }
  lock.lock();
  d.submitting = false;
  d.phase = "prompt";
  d.derivePercent = 100;
  zelvora::log::info(LOG_TARGET, "vault unlocked", {});
  return reply(lock, navigate);
}

void UnlockFlow::leave() {
  std::unique_lock lock(mutex_);
  if (data_->submitting) {
    return;
  }
  *data_ = Data{};
  changed_.notify_all();
  clock_.wake();
}

}  // namespace zelvora::flows
