// EventHub: the one place where the core pushes events to the page
// ({name, payload}, names lower_snake_case such as "session_changed"). Each
// transport subscribes once (the window evaluates the page's event function,
// browser mode writes server-sent events) and receives every event.
//
// Thread safety: all methods may be called from any thread. Subscribers are
// called on the emitting thread and must hand the event over to their own
// thread quickly; they may subscribe and unsubscribe from inside a call.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "base/observers.h"

namespace zelvora::shell {

class EventHub {
 public:
  using Subscriber = base::Observers<std::string, nlohmann::json>::Callback;  // (name, payload)
  using SubscriptionId = base::Observers<std::string, nlohmann::json>::Id;

  SubscriptionId subscribe(Subscriber subscriber) { return subscribers_.subscribe(std::move(subscriber)); }
  void unsubscribe(SubscriptionId id) { subscribers_.unsubscribe(id); }
  void emit(const std::string& name, const nlohmann::json& payload) { subscribers_.notify(name, payload); }

 private:
  base::Observers<std::string, nlohmann::json> subscribers_;
};

}  // namespace zelvora::shell
