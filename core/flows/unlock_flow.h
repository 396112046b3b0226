// UnlockFlow: the vault unlock of a signed-in account whose setup is done, as
// a state machine the page drives with commands and draws from pushed state.
//
// The typed master password is verified on this device only: the master key
// derived from it must open the sealed recovery key. Attempt limits are
// enforced here, not in the page: MAX_ATTEMPTS wrong passwords lock the form
// for LOCKOUT_MS (and every later wrong password locks it again at once), and
// the service's own lock (423, or a locked status at entry) locks it for the
// service's duration with a countdown ticking once a second. A failed opening
// leaves no master key in memory.
//
// Phases: loading → prompt | lockout | serverError; prompt → deriving →
// prompt | lockout | serverError | (left: unlocked); lockout → prompt when the
// time has run out.
//
// Thread safety: commands may arrive on any worker thread; one submit runs at
// a time. A timer thread, driven by the Clock, ends lockouts and ticks the
// countdown; leave() or destruction stops it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "base/clock.h"
#include "core/flows/flow_services.h"
#include "core/flows/flow_state.h"
#include "core/vault/repo_state.h"

namespace zelvora::flows {

inline constexpr int MAX_ATTEMPTS = 3;
inline constexpr std::chrono::milliseconds LOCKOUT_MS{60'000};
inline constexpr int SERVER_LOCK_DEFAULT_SECONDS = 300;

class UnlockFlow {
 public:
  UnlockFlow(FlowServices services, vault::RepoState& vault, base::Clock& clock, StateSink sink = {});
  ~UnlockFlow();
  UnlockFlow(const UnlockFlow&) = delete;
  UnlockFlow& operator=(const UnlockFlow&) = delete;

  // Every command returns {"state": {...}, "navigate": "setup" | "dashboard" | null}.

  // The view is put on screen: starts afresh at "loading" with zero local
  // failures, loads the key record and the service's attempt status together.
  nlohmann::json enter();
  // One attempt with the typed master password (wiped before returning).
  nlohmann::json submit(std::string password);
  // The view left the screen: stops the timers and forgets the state.
  void leave();

  [[nodiscard]] nlohmann::json state() const;

 private:
  struct Data;
  nlohmann::json stateLocked() const;
  nlohmann::json reply(std::unique_lock<std::mutex>& lock, const char* navigate = nullptr);
  void push(std::unique_lock<std::mutex>& lock);
  void startServerLockLocked(long seconds);
  void timerLoop();

  FlowServices services_;
  vault::RepoState& vault_;
  base::Clock& clock_;
  StateSink sink_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::unique_ptr<Data> data_;
  bool stopping_ = false;
  std::thread timer_;
};

}  // namespace zelvora::flows
