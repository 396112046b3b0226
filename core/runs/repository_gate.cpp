#include "core/runs/repository_gate.h"

namespace zelvora::runs {

bool RepositoryGate::wait(std::unique_lock<std::mutex>& lock, base::CancelToken* cancel,
                          const std::function<bool()>& ready) {
  if (cancel == nullptr) {
    changed_.wait(lock, ready);
    return true;
  }
  // The token's callback takes the mutex before notifying, so a cancel
  // between the check and the wait is never lost. It may run at once inside
  // onCancel, so the mutex is not held there.
  lock.unlock();
  const auto id = cancel->onCancel([this] {
    std::lock_guard wake(mutex_);
    changed_.notify_all();
  });
  lock.lock();
  changed_.wait(lock, [&] { return cancel->cancelled() || ready(); });
  lock.unlock();
  cancel->removeCallback(id);
  lock.lock();
  return !cancel->cancelled();
}

bool RepositoryGate::enterShared(base::CancelToken* cancel) {
  std::unique_lock lock(mutex_);
  if (!wait(lock, cancel, [this] { return !exclusive_ && exclusiveWaiting_ == 0; })) return false;
  if (exclusive_ || exclusiveWaiting_ > 0) return false;  // cancelled while still closed
  ++shared_;
  return true;
}

void RepositoryGate::leaveShared() {
  std::lock_guard lock(mutex_);
  --shared_;
  changed_.notify_all();
}

bool RepositoryGate::enterExclusive(base::CancelToken* cancel) {
  std::unique_lock lock(mutex_);
  ++exclusiveWaiting_;
  const bool ready = wait(lock, cancel, [this] { return !exclusive_ && shared_ == 0; });
  --exclusiveWaiting_;
  if (!ready || exclusive_ || shared_ > 0) {
    changed_.notify_all();  // runs held back by this waiter may go on
    return false;
  }
  exclusive_ = true;
  return true;
}

void RepositoryGate::leaveExclusive() {
  std::lock_guard lock(mutex_);
  exclusive_ = false;
  changed_.notify_all();
}

bool RepositoryGate::exclusiveHeld() const {
  std::lock_guard lock(mutex_);
  return exclusive_;
}

}  // namespace zelvora::runs
