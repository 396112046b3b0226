// The event channel joins the cron firings to the run reporter: unbounded,
// many senders, one receiver, carrying one SchedulerEvent per firing.
//
// Sending never waits; it fails only once the receiving side is gone (the run
// reporter ended). Receiving waits for the next event and ends (nullopt) once
// every sender is gone and the queue is drained, or the receiver was closed.
//
// Thread safety: senders are copyable values that any thread may use; the
// receiver is move-only and belongs to one thread, except close(), which any
// thread may call to end a waiting receive().
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>

namespace zelvora::scheduler {

// One firing of a cron entry: the job it belongs to.
struct SchedulerEvent {
  std::string jobId;
  std::string jobName;
};

namespace detail {
struct ChannelCore;
}

class EventSender {
 public:
  EventSender(const EventSender& other);
  EventSender& operator=(const EventSender& other);
  EventSender(EventSender&& other) noexcept;
  EventSender& operator=(EventSender&& other) noexcept;
  ~EventSender();

  // Queues the event; error text when the receiver is gone.
  std::expected<void, std::string> send(SchedulerEvent event) const;

 private:
  friend struct ChannelFactory;
  explicit EventSender(std::shared_ptr<detail::ChannelCore> core);
  void release() noexcept;
  std::shared_ptr<detail::ChannelCore> core_;
};

class EventReceiver {
 public:
  EventReceiver(EventReceiver&& other) noexcept = default;
  EventReceiver& operator=(EventReceiver&& other) noexcept;
  EventReceiver(const EventReceiver&) = delete;
  EventReceiver& operator=(const EventReceiver&) = delete;
  ~EventReceiver();

  // Next event in sending order; nullopt when the channel is closed.
  std::optional<SchedulerEvent> receive();
  // The next event if one is queued, without waiting.
  std::optional<SchedulerEvent> tryReceive();
  // Ends the receiving side: a waiting receive() returns nullopt, later sends fail.
  void close() noexcept;

 private:
  friend struct ChannelFactory;
  explicit EventReceiver(std::shared_ptr<detail::ChannelCore> core);
  std::shared_ptr<detail::ChannelCore> core_;
};

struct EventChannel {
  EventSender sender;
  EventReceiver receiver;
};

EventChannel makeEventChannel();

}  // namespace zelvora::scheduler
