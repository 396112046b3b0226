// EventHub: the one place where the core pushes events to the page
// ({name, payload}, names lower_snake_case such as "session_changed"). Each
// transport subscribes once (the window evaluates the page's event function,
// browser mode writes server-sent events) and receives every event.
//
// Thread safety: all methods may be called from any thread. Subscribers are
// called on the emitting thread and must hand the event over to their own
// thread quickly; they must not call back into the hub.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zelvora::shell {

class EventHub {
 public:
  using Subscriber = std::function<void(const std::string& name, const nlohmann::json& payload)>;
  using SubscriptionId = std::uint64_t;

  SubscriptionId subscribe(Subscriber subscriber);
  void unsubscribe(SubscriptionId id);
  void emit(const std::string& name, const nlohmann::json& payload);

 private:
  std::mutex mutex_;
  SubscriptionId next_ = 1;
  std::vector<std::pair<SubscriptionId, Subscriber>> subscribers_;
};

}  // namespace zelvora::shell
