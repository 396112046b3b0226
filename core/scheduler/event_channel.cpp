/*
 * Implements a many-sender, one-receiver queue. A single shared ChannelCore holds the mutex, the
 * condition variable, pending events, a count of live sender handles and the receiver's open flag.
 * Every EventSender holding the core counts once in senders, and copies, moves and release() keep
 * that count exact so that receive() can tell when no sender is left. makeEventChannel() builds
 * both ends through ChannelFactory, the friend that reaches their private constructors.
 */
#include "core/scheduler/event_channel.h"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace zelvora::scheduler {

namespace detail {
struct ChannelCore {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<SchedulerEvent> queue;
  int senders = 0;
  bool receiverOpen = true;
};
}  // namespace detail

struct ChannelFactory {
  static EventChannel make() {
    auto core = std::make_shared<detail::ChannelCore>();
    return EventChannel{EventSender(core), EventReceiver(core)};
  }
};

EventChannel makeEventChannel() { return ChannelFactory::make(); }

EventSender::EventSender(std::shared_ptr<detail::ChannelCore> core) : core_(std::move(core)) {
  std::lock_guard lock(core_->mutex);
  ++core_->senders;
}

// Copying a moved-from sender, which has no core, yields another empty sender and leaves every
// count alone.
EventSender::EventSender(const EventSender& other) : core_(other.core_) {
  if (core_) {
    std::lock_guard lock(core_->mutex);
    ++core_->senders;
  }
}

EventSender& EventSender::operator=(const EventSender& other) {
  if (this != &other) {
    EventSender copy(other);
    *this = std::move(copy);
  }
  return *this;
}

// Moving transfers the counted slot, so the count is unchanged and the source is left empty.
EventSender::EventSender(EventSender&& other) noexcept : core_(std::move(other.core_)) {}

EventSender& EventSender::operator=(EventSender&& other) noexcept {
  if (this != &other) {
    release();
    core_ = std::move(other.core_);
  }
  return *this;
}

EventSender::~EventSender() { release(); }

void EventSender::release() noexcept {
  if (!core_) return;
  bool last = false;
  {
    std::lock_guard lock(core_->mutex);
    last = --core_->senders == 0;
  }
  // Only dropping the last sender wakes the receiver, which then sees senders at zero and ends
  // once the queue is drained.
  if (last) core_->ready.notify_all();
  core_.reset();
}

std::expected<void, std::string> EventSender::send(SchedulerEvent event) const {
  if (!core_) return std::unexpected(std::string("channel closed"));
  {
    std::lock_guard lock(core_->mutex);
    if (!core_->receiverOpen) return std::unexpected(std::string("channel closed"));
    core_->queue.push_back(std::move(event));
  }
  core_->ready.notify_one();
  return {};
}

EventReceiver::EventReceiver(std::shared_ptr<detail::ChannelCore> core) : core_(std::move(core)) {}

EventReceiver& EventReceiver::operator=(EventReceiver&& other) noexcept {
  if (this != &other) {
    close();
    core_ = std::move(other.core_);
  }
  return *this;
}

EventReceiver::~EventReceiver() { close(); }

std::optional<SchedulerEvent> EventReceiver::receive() {
  if (!core_) return std::nullopt;
  std::unique_lock lock(core_->mutex);
  core_->ready.wait(lock, [&] {
    return !core_->queue.empty() || core_->senders == 0 || !core_->receiverOpen;
  });
  // An empty queue here means every sender is gone or close() ran; queued events are still
  // delivered after the last sender leaves, but not after close().
  if (!core_->receiverOpen || core_->queue.empty()) return std::nullopt;
  auto event = std::move(core_->queue.front());
  core_->queue.pop_front();
  return event;
}

std::optional<SchedulerEvent> EventReceiver::tryReceive() {
  if (!core_) return std::nullopt;
  std::lock_guard lock(core_->mutex);
  if (!core_->receiverOpen || core_->queue.empty()) return std::nullopt;
  auto event = std::move(core_->queue.front());
  core_->queue.pop_front();
  return event;
}

void EventReceiver::close() noexcept {
  if (!core_) return;
  {
    std::lock_guard lock(core_->mutex);
    core_->receiverOpen = false;
    // Closing discards events still queued, so they are never delivered.
    core_->queue.clear();
  }
  core_->ready.notify_all();
}

}  // namespace zelvora::scheduler
