// RepositoryGate: keeps the runs that write to the account's repository and
// the offsite copy that reads all of it from overlapping. Any number of runs
// may hold the gate together (kopia coordinates their writes); a copy holds
// it alone. A copy that waits goes first: runs that arrive while it waits
// wait for it, so a steady stream of runs cannot keep the copy out for ever.
//
// Thread safety: every method may be called from any thread. A wait given a
// cancel token ends (false) as soon as the token is cancelled; a token
// cancelled beforehand never enters.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>

#include "base/cancel_token.h"

namespace zelvora::runs {

class RepositoryGate {
 public:
  // A run's share; false when `cancel` was cancelled first.
  bool enterShared(base::CancelToken* cancel = nullptr);
  void leaveShared();
  // The copy's whole gate, once every run inside has left; false when
  // `cancel` was cancelled first.
  bool enterExclusive(base::CancelToken* cancel = nullptr);
  void leaveExclusive();

  [[nodiscard]] bool exclusiveHeld() const;

 private:
  bool wait(std::unique_lock<std::mutex>& lock, base::CancelToken* cancel, const std::function<bool()>& ready);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  int shared_ = 0;
  int exclusiveWaiting_ = 0;
  bool exclusive_ = false;
};

// Holds the gate for a scope: a run's share or the copy's whole gate.
class GateHold {
 public:
  GateHold(RepositoryGate* gate, bool exclusive) : gate_(gate), exclusive_(exclusive) {}
  GateHold(const GateHold&) = delete;
  GateHold& operator=(const GateHold&) = delete;
  ~GateHold() {
    if (gate_ == nullptr) return;
    if (exclusive_) {
      gate_->leaveExclusive();
    } else {
      gate_->leaveShared();
    }
  }

 private:
  RepositoryGate* gate_ = nullptr;
  bool exclusive_ = false;
};

}  // namespace zelvora::runs
