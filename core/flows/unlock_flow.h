// UnlockFlow: the vault unlock of a signed-in account whose setup is done, as
// a state machine the page drives with commands and draws from pushed state.
//
// The typed master password is verified on this device only: the master key
// derived from it must open the sealed recovery key. Attempt limits are
// enforced here, not in the page: MAX_ATTEMPTS wrong passwords lock the form
// for LOCKOUT_MS (and every later wrong password locks it again at once), and
// the service's own lock (423, or a locked status at entry) locks it for the
// service's duration with a countdown ticking once a second. The failure
// count and a running lock belong to the account and outlast the view: showing
// the view again (leave, enter) does not reset them, a successful unlock does.
// A failed opening leaves no master key in memory.
//
// After the unlock the account's repository on this device is found again:
// remembered in the store, or reconnected when the store lost it; with none
// here the page goes to the wizard's repository step.
//
// Phases: loading → prompt | lockout | serverError; prompt → deriving →
// prompt | lockout | serverError | (left: unlocked); lockout → prompt when the
// time has run out.
//
// Thread safety: commands may arrive on any worker thread; one runs at a time
// (FLOW_BUSY otherwise). A timer thread waits on the Clock through a
// ClockSignal (no wake-up is lost between computing a deadline and sleeping),
// ends lock-outs and ticks the countdown; destruction stops it.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "base/clock.h"
#include "base/clock_signal.h"
#include "base/secret_bytes.h"
#include "core/flows/flow_core.h"
#include "core/flows/flow_services.h"
#include "core/flows/unlock_state.h"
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

  // The view is put on screen: loads the key record and the service's attempt
  // status together. No token, or no record: "setup"; a 401: the session is
  // cleared and "setup".
  FlowResult<UnlockState> enter();
  // One attempt with the typed master password. Unlocked: "dashboard", or
  // "setup" when this device has no repository of the account.
  FlowResult<UnlockState> submit(base::SecretBytes password);
  // The view left the screen: forgets the record; the lock-outs stay.
  FlowResult<UnlockState> leave();
  [[nodiscard]] FlowReply<UnlockState> state();

 private:
  using Lock = FlowCore<UnlockState>::Lock;
  // Back to "loading" without the record; the lock-outs stay.
  void forgetView();
  void startServerLock(long seconds);
  void startLocalLock();
  // Applies what the clock says at `now`; true when the state changed.
  bool tick(base::Clock::time_point now);
  std::optional<base::Clock::time_point> nextDeadline();
  void timerLoop();

  FlowServices services_;
  vault::RepoState& vault_;
  base::Clock& clock_;
  base::ClockSignal signal_;
  FlowCore<UnlockState> core_;
  // Guarded by the core's lock.
  std::optional<api::MasterKdf> record_;
  std::optional<std::string> lockAccount_;  // whose failures and lock the state holds
  std::optional<base::Clock::time_point> nextTick_;
  bool stopping_ = false;
  std::thread timer_;
};

}  // namespace zelvora::flows
