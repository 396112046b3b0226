// CancelToken: a request to stop long work (an engine run, a restore), made
// by one thread and heard by the thread doing the work. cancel() is
// idempotent; the work checks cancelled() or registers a callback through
// onCancel() to be woken at once (the process spawner uses this to stop the
// child without polling).
//
// Thread safety: every method may be called from any thread. Callbacks run on
// the thread that calls cancel(), or at once on the registering thread when
// the token was already cancelled; they must be quick, must not block, and
// must be idempotent (a cancel() that races with onCancel() may run one twice).
#pragma once

#include <atomic>
#include <functional>

#include "base/observers.h"

namespace zelvora::base {

class CancelToken {
 public:
  using CallbackId = Observers<>::Id;

  CancelToken() = default;
  CancelToken(const CancelToken&) = delete;
  CancelToken& operator=(const CancelToken&) = delete;

  void cancel() {
    if (!cancelled_.exchange(true)) callbacks_.notify();
  }
  [[nodiscard]] bool cancelled() const { return cancelled_.load(); }

  // Runs `callback` once when the token is cancelled (at once when it already
  // is). Remove it with removeCallback() before anything it uses goes away.
  CallbackId onCancel(std::function<void()> callback) {
    const auto id = callbacks_.subscribe(callback);
    if (cancelled_.load()) {
      // cancel() may have notified before the subscription; running the
      // callback twice is harmless for the wake-ups it is meant for.
      callback();
    }
    return id;
  }
  void removeCallback(CallbackId id) { callbacks_.unsubscribe(id); }

 private:
  std::atomic<bool> cancelled_{false};
  Observers<> callbacks_;
};

}  // namespace zelvora::base
