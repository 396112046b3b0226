// AuthState: the signed-in session, held in memory for the life of the window.
//
// It keeps the access token, the user record and the account record, and
// whether someone is signed in. Nothing of it is ever written anywhere: every
// start of the program begins signed out. The refresh token that the service
// may send is never kept.
//
// The token lives in a SecretBytes and never leaves the core: accessToken()
// hands out a shared reference to the holder (no copy of the bytes) for the
// Authorization header of a request; publicState(), the form the page sees,
// has no token. clear() drops the session's reference at once; the bytes are
// zeroed as soon as the last request still using them ends.
//
// Listeners registered with subscribe() are called with publicState() after
// every change (setSession, clear), in the order the changes happened, on the
// thread that made the change. A listener must not change the session itself
// (that would deadlock); it may read it.
//
// Thread safety: every method may be called from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/observers.h"
#include "base/secret_bytes.h"
#include "core/api/auth.h"

namespace zelvora::session {

class AuthState {
 public:
  using AccessToken = std::shared_ptr<const base::SecretBytes>;
  using Listener = base::Observers<nlohmann::json>::Callback;  // receives publicState()
  using SubscriptionId = base::Observers<nlohmann::json>::Id;

  AuthState() = default;
  AuthState(const AuthState&) = delete;
  AuthState& operator=(const AuthState&) = delete;

  // Replaces the whole session in one step and marks it signed in.
  void setSession(base::SecretBytes accessToken, nlohmann::json user, nlohmann::json account);
  void setSession(api::LoginResponse response);
  // Back to signed out: no token, no user, no account, in one step.
  void clear();

  [[nodiscard]] bool isAuthenticated() const;
  // The token for a request's Authorization header; null when signed out.
  // Keep it only for the length of the request.
  [[nodiscard]] AccessToken accessToken() const;
  [[nodiscard]] std::optional<nlohmann::json> user() const;
  [[nodiscard]] std::optional<nlohmann::json> account() const;
  // {isAuthenticated, user, account} with null for what is not set. Never the
  // token.
  [[nodiscard]] nlohmann::json publicState() const;

  SubscriptionId subscribe(Listener listener);
  void unsubscribe(SubscriptionId id);

 private:
  nlohmann::json publicStateLocked() const;
  // Applies `change` under the state lock, then tells the listeners.
  void update(const std::function<void()>& change);

  mutable std::mutex mutex_;  // guards the session fields
  AccessToken accessToken_;
  std::optional<nlohmann::json> user_;
  std::optional<nlohmann::json> account_;
  bool isAuthenticated_ = false;

  std::mutex changeMutex_;  // keeps changes and their notifications in order
  base::Observers<nlohmann::json> listeners_;
};

}  // namespace zelvora::session
