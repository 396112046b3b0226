#include "core/flows/restore_request_polls.h"

#include <algorithm>

namespace zelvora::flows {
namespace {

// How long the worker sleeps when nothing is due; a change signals it sooner.
constexpr std::chrono::hours IDLE_WAIT{24};

}  // namespace

RestoreRequestPolls::RestoreRequestPolls(base::Clock& clock, CountRead read, CountSink onCount, ListsDue onListsDue)
    : clock_(clock),
      read_(std::move(read)),
      onCount_(std::move(onCount)),
      onListsDue_(std::move(onListsDue)),
      signal_(clock),
      worker_([this] { loop(); }) {}

RestoreRequestPolls::~RestoreRequestPolls() {
  {
    std::lock_guard held(mutex_);
    stopping_ = true;
  }
  signal_.signal();
  worker_.join();
}

void RestoreRequestPolls::sessionChanged(bool signedIn) {
  {
    std::lock_guard held(mutex_);
    ++session_;
    signedIn_ = signedIn;
    if (signedIn) {
      countDue_ = clock_.now();
    } else {
      count_ = 0;
    }
  }
  signal_.signal();
}

void RestoreRequestPolls::viewShown(bool shown) {
  {
    std::lock_guard held(mutex_);
    viewers_ = std::max(0, viewers_ + (shown ? 1 : -1));
    // The view reads its list as it appears; the next one is due a period later.
    if (shown && viewers_ == 1) listDue_ = clock_.now() + LIST_PERIOD;
  }
  signal_.signal();
}

std::int64_t RestoreRequestPolls::count() const {
  std::lock_guard held(mutex_);
  return count_;
}

void RestoreRequestPolls::loop() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    // A count to tell (a new one, or 0 after signing out).
    if (told_ != count_) {
      const auto count = count_;
      told_ = count;
      lock.unlock();
      if (onCount_) onCount_(count);
      lock.lock();
      continue;
    }
    const auto now = clock_.now();
    if (signedIn_ && now >= countDue_) {
      const auto session = session_;
      lock.unlock();
      auto read = read_();
      lock.lock();
      // The next read is due a period after this one ended, so reads never overlap.
      if (session == session_) {
        if (read) count_ = std::max<std::int64_t>(0, *read);
        countDue_ = clock_.now() + COUNT_PERIOD;
      }
      continue;
    }
    if (signedIn_ && viewers_ > 0 && now >= listDue_) {
      listDue_ = now + LIST_PERIOD;
      lock.unlock();
      if (onListsDue_) onListsDue_();
      lock.lock();
      continue;
    }
    auto deadline = now + IDLE_WAIT;
    if (signedIn_) deadline = std::min(deadline, countDue_);
    if (signedIn_ && viewers_ > 0) deadline = std::min(deadline, listDue_);
    lock.unlock();
    signal_.waitUntil(deadline);
    lock.lock();
  }
}

}  // namespace zelvora::flows
