#include "shell/router/event_hub.h"

#include <algorithm>

namespace zelvora::shell {

EventHub::SubscriptionId EventHub::subscribe(Subscriber subscriber) {
  std::lock_guard lock(mutex_);
  const auto id = next_++;
  subscribers_.emplace_back(id, std::move(subscriber));
  return id;
}

void EventHub::unsubscribe(SubscriptionId id) {
  std::lock_guard lock(mutex_);
  std::erase_if(subscribers_, [id](const auto& entry) { return entry.first == id; });
}

void EventHub::emit(const std::string& name, const nlohmann::json& payload) {
  // Copy the list so a slow subscriber never holds the lock while others
  // subscribe or leave.
  std::vector<std::pair<SubscriptionId, Subscriber>> current;
  {
    std::lock_guard lock(mutex_);
    current = subscribers_;
  }
  for (const auto& [id, subscriber] : current) subscriber(name, payload);
}

}  // namespace zelvora::shell
