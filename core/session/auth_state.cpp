#include "core/session/auth_state.h"

namespace zelvora::session {

void AuthState::setSession(base::SecretBytes accessToken, nlohmann::json user, nlohmann::json account) {
  auto token = std::make_shared<const base::SecretBytes>(std::move(accessToken));
  update([&] {
    accessToken_ = std::move(token);
    user_ = std::move(user);
    account_ = std::move(account);
    isAuthenticated_ = true;
  });
}

void AuthState::setSession(api::LoginResponse response) {
  setSession(std::move(response.accessToken), std::move(response.user), std::move(response.account));
}

void AuthState::clear() {
  AccessToken dropped;
  update([&] {
    dropped = std::move(accessToken_);
    accessToken_.reset();
    user_.reset();
    account_.reset();
    isAuthenticated_ = false;
  });
}

bool AuthState::isAuthenticated() const {
  std::lock_guard lock(mutex_);
  return isAuthenticated_;
}

AuthState::AccessToken AuthState::accessToken() const {
  std::lock_guard lock(mutex_);
  return accessToken_;
}

std::optional<nlohmann::json> AuthState::user() const {
  std::lock_guard lock(mutex_);
  return user_;
}

std::optional<nlohmann::json> AuthState::account() const {
  std::lock_guard lock(mutex_);
  return account_;
}

nlohmann::json AuthState::publicState() const {
  std::lock_guard lock(mutex_);
  return publicStateLocked();
}

nlohmann::json AuthState::publicStateLocked() const {
  return {{"isAuthenticated", isAuthenticated_},
          {"user", user_.value_or(nullptr)},
          {"account", account_.value_or(nullptr)}};
}

AuthState::SubscriptionId AuthState::subscribe(Listener listener) { return listeners_.subscribe(std::move(listener)); }

void AuthState::unsubscribe(SubscriptionId id) { listeners_.unsubscribe(id); }

void AuthState::update(const std::function<void()>& change) {
  std::lock_guard ordered(changeMutex_);
  nlohmann::json state;
  {
    std::lock_guard lock(mutex_);
    change();
    state = publicStateLocked();
  }
  listeners_.notify(state);
}

}  // namespace zelvora::session
