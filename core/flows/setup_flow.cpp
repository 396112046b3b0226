#include "core/flows/setup_flow.h"

#include "core/crypto/encoding.h"
#include "core/crypto/master_key.h"
#include "core/crypto/sealing.h"
#include "core/log/log.h"

namespace zelvora::flows {
namespace {

constexpr const char* LOG_TARGET = "zelvora_desktop_lib::setup";

nlohmann::json busy() {
  return {{"error", {{"code", "FLOW_BUSY"}, {"message", "Bir adım zaten sürüyor"}}}};
}

}  // namespace

struct SetupFlow::Data {
  std::string stage = "login";  // login | masterKey | repoInit | done
  bool stepRunning = false;

  std::optional<ErrorRef> loginError;
  std::optional<ErrorRef> masterError;
  bool deriving = false;
  int derivePercent = 0;

  // The recovery key screen: raw bytes and display form, in locked memory.
  base::SecretBytes recoveryRaw;
  base::SecretBytes recoveryDisplay;
  bool acknowledged = false;
  std::optional<ErrorRef> uploadError;
  bool uploading = false;
  // The account whose salt the held keys were derived with.
  std::optional<std::string> keyAccountId;

  std::optional<ErrorRef> repoError;
  bool repoPending = false;
};

SetupFlow::SetupFlow(FlowServices services, vault::RepoState& vault, StateSink sink)
    : services_(std::move(services)), vault_(vault), sink_(std::move(sink)), data_(std::make_unique<Data>()) {}

SetupFlow::~SetupFlow() = default;

nlohmann::json SetupFlow::stateLocked() const {
  const Data& d = *data_;
  std::string screen = d.stage;
  if (d.stage == "masterKey") {
    screen = d.recoveryRaw.empty() ? "masterPassword" : "recoveryKey";
  }
  nlohmann::json recovery = nullptr;
  if (screen == "recoveryKey") {
    recovery = std::string(base::revealText(d.recoveryDisplay));
  }
  return {{"stage", d.stage},
          {"screen", screen},
          {"loginError", toJson(d.loginError)},
          {"masterError", toJson(d.masterError)},
          {"deriving", d.deriving},
          {"derivePercent", d.derivePercent},
          {"recoveryKey", recovery},
          {"acknowledged", d.acknowledged},
          {"uploadError", toJson(d.uploadError)},
          {"uploading", d.uploading},
          {"repoError", toJson(d.repoError)},
          {"repoPending", d.repoPending}};
}

nlohmann::json SetupFlow::state() const {
  std::lock_guard lock(mutex_);
  return stateLocked();
}

void SetupFlow::push(std::unique_lock<std::mutex>& lock) {
  if (!sink_) {
    return;
  }
  auto event = nlohmann::json{{"flow", "setup"}, {"state", stateLocked()}};
  lock.unlock();
  sink_(event);
  lock.lock();
}

nlohmann::json SetupFlow::reply(std::unique_lock<std::mutex>& lock, const char* navigate) {
  push(lock);
  return {{"state", stateLocked()}, {"navigate", navigate ? nlohmann::json(navigate) : nlohmann::json(nullptr)}};
}

void SetupFlow::dropKeysLocked() {
  data_->recoveryRaw.clear();
  data_->recoveryDisplay.clear();
  data_->acknowledged = false;
  data_->keyAccountId.reset();
  vault_.lock();
}

nlohmann::json SetupFlow::enter() {
  std::unique_lock lock(mutex_);
  Data& d = *data_;
  if (d.stepRunning) {
    return busy();
  }
  const bool signedIn = services_.hasAccessToken();
  bool keysInVault = false;
  vault_.withSecrets([&](const base::SecretBytes* key, const base::SecretBytes* password) {
    keysInVault = key != nullptr && password != nullptr;
  });
  d.loginError.reset();
  d.masterError.reset();
  d.uploadError.reset();
  d.repoError.reset();
  d.deriving = d.uploading = d.repoPending = false;
  d.derivePercent = 0;
  if (signedIn && keysInVault && d.recoveryRaw.empty()) {
    d.stage = "repoInit";
  } else if (signedIn) {
    d.stage = "masterKey";
  } else {
    d.stage = "login";
  }
  return reply(lock);
}

nlohmann::json SetupFlow::afterLogin() {
  std::unique_lock lock(mutex_);
  Data& d = *data_;
  if (d.stepRunning) {
    return busy();
  }
  d.stepRunning = true;
  d.loginError.reset();
  lock.unlock();
  auto record = services_.getAccountMasterKdf();
  const auto account = services_.accountId();
  lock.lock();
  d.stepRunning = false;
  if (!record) {
    if (record.error().apiError && record.error().status == 401) {
      lock.unlock();
      services_.clearSession();
      lock.lock();
    }
    d.loginError = ErrorRef::ofKey("desktop.setup.errorGeneric");
    d.stage = "login";
    return reply(lock);
  }
  if (record->has_value()) {
    // The account finished setup (here or elsewhere): the unlock view takes over.
    if (d.keyAccountId && d.keyAccountId != account) {
      dropKeysLocked();
    }
    return reply(lock, "dashboard");
  }
  if (d.keyAccountId && d.keyAccountId != account) {
    zelvora::log::warn(LOG_TARGET, "signed-in account changed during setup; dropping derived keys", {});
    dropKeysLocked();
  }
  d.stage = "masterKey";
  return reply(lock);
}

nlohmann::json SetupFlow::submitMasterPassword(std::string password, std::string confirmation) {
  std::unique_lock lock(mutex_);
  Data& d = *data_;
  struct Wipe {
    std::string& a;
    std::string& b;
    ~Wipe() {
      base::wipe(a);
      base::wipe(b);
    }
  } wipe{password, confirmation};
  if (d.stepRunning) {
    return busy();
  }
  d.masterError.reset();
  if (utf16Length(password) < MIN_MASTER_PASSWORD_LENGTH) {
    d.masterError = ErrorRef::ofKey("desktop.setup.masterTooShort");
    return reply(lock);
  }
  if (password != confirmation) {
    d.masterError = ErrorRef::ofKey("desktop.setup.masterMismatch");
    return reply(lock);
  }
  d.deriving = true;
  d.derivePercent = 0;
  if (!services_.hasAccessToken()) {
    d.masterError = ErrorRef::ofKey("desktop.setup.uploadInternalError");
    d.deriving = false;
    return reply(lock);
  }
  d.stepRunning = true;
  push(lock);
  lock.unlock();

  std::optional<ErrorRef> failure;
  const auto account = services_.accountId();
  std::optional<crypto::RecoveryKey> recovery;
  auto params = services_.getAccountMasterKdfParams();
  if (!params) {
    failure = params.error().message.empty() ? ErrorRef::ofKey("desktop.setup.deriveError")
                                             : ErrorRef::ofText(params.error().message);
  } else {
    auto salt = crypto::decodeBase64((*params)["salt"].get<std::string>());
    if (!salt) {
      failure = ErrorRef::ofText(salt.error().message);
    } else {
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
      if (!key) {
        failure = ErrorRef::ofText(key.error().message);
      } else {
        auto repoPassword = crypto::deriveDesktopKopiaRepoPassword(key->key);
        if (!repoPassword) {
          failure = ErrorRef::ofText(repoPassword.error().message);
        } else if (auto set = vault_.setMasterKey(std::move(key->key), std::move(*repoPassword)); !set) {
          failure = ErrorRef::ofText(set.error().message);
        } else {
          recovery = crypto::generateDesktopRecoveryKey();
        }
      }
    }
  }

  lock.lock();
  d.stepRunning = false;
  d.deriving = false;
  if (failure) {
    d.masterError = failure;
  } else {
    d.recoveryRaw = std::move(recovery->raw);
    d.recoveryDisplay = std::move(recovery->formatted);
    d.acknowledged = false;
    d.uploadError.reset();
    d.keyAccountId = account;
    d.derivePercent = 100;
  }
  return reply(lock);
}

nlohmann::json SetupFlow::continueFromRecoveryKey(bool acknowledged) {
  std::unique_lock lock(mutex_);
  Data& d = *data_;
  if (d.stepRunning) {
    return busy();
  }
  d.uploadError.reset();
  d.acknowledged = acknowledged;
  if (!acknowledged) {
    return reply(lock);  // Continue stays disabled until the box is ticked
  }
  std::optional<std::string> sealed;
  bool keyHeld = false;
  if (!d.recoveryRaw.empty()) {
    vault_.withSecrets([&](const base::SecretBytes* key, const base::SecretBytes*) {
      if (key == nullptr) {
        return;
      }
      keyHeld = true;
      if (auto s = crypto::sealRecoveryKeyForUpload(*key, d.recoveryRaw)) {
        sealed = std::move(*s);
      }
    });
  }
  if (!services_.hasAccessToken() || !keyHeld) {
    d.uploadError = ErrorRef::ofKey("desktop.setup.uploadInternalError");
    return reply(lock);
  }
  if (!sealed) {
    d.uploadError = ErrorRef::ofKey("desktop.setup.uploadGeneric");
    return reply(lock);
  }
  d.uploading = true;
  d.stepRunning = true;
  push(lock);
  lock.unlock();
  auto stored = services_.setAccountMasterKdf(*sealed);
  lock.lock();
  d.stepRunning = false;
  d.uploading = false;
  if (stored) {
    // The sealed copy is on the service: the plain key is no longer needed.
    d.recoveryRaw.clear();
    d.recoveryDisplay.clear();
    d.acknowledged = false;
    d.stage = "repoInit";
    return reply(lock);
  }
  const CallFailure& f = stored.error();
  if (f.apiError && f.code == "MASTER_KDF_ALREADY_SET") {
    // Another device finished setup first: its master password unlocks.
    dropKeysLocked();
    return reply(lock, "dashboard");
  }
  if (f.apiError && f.status == 401) {
    lock.unlock();
    services_.clearSession();
    lock.lock();
    d.stage = "login";
    d.loginError = ErrorRef::ofKey("desktop.setup.uploadUnauthorized");
    return reply(lock);
  }
  d.uploadError = f.apiError ? ErrorRef::ofText(f.message) : ErrorRef::ofKey("desktop.setup.uploadGeneric");
  return reply(lock);
}

nlohmann::json SetupFlow::initRepository() {
  std::unique_lock lock(mutex_);
  Data& d = *data_;
  if (d.stepRunning) {
    return busy();
  }
  d.repoError.reset();
  const auto account = services_.accountId();
  auto password = vault_.cloneRepoPassword();
  if (!account || account->empty() || !password) {
    d.repoError = ErrorRef::ofKey("desktop.setup.repoInitInternalError");
    return reply(lock);
  }
  d.repoPending = true;
  d.stepRunning = true;
  push(lock);
  lock.unlock();
  auto created = services_.initLocalRepo(*account, *password);
  password->clear();
  lock.lock();
  d.stepRunning = false;
  d.repoPending = false;
  if (created) {
    vault_.setConfigFile(created->configFile);
    vault_.setRepoInitialized(true);
    d.stage = "done";
    return reply(lock, "dashboard");
  }
  const auto& e = created.error();
  if (e.kopia) {
    // The diagnostic record of the failed kopia run, for the developer.
    zelvora::log::error(LOG_TARGET, "repository creation failed",
                        {{"error", e.kopia->toError().toJson().dump()}});
    d.repoError = ErrorRef::ofKey("desktop.setup.repoInitFailed");
  } else {
    zelvora::log::error(LOG_TARGET, "repository creation failed",
                        {{"code", e.code}, {"error", e.message}});
    d.repoError = ErrorRef::ofKey("desktop.setup.repoInitGeneric");
  }
  return reply(lock);
}

}  // namespace zelvora::flows
