// Test support for the flows: scripted services, a recorded event stream and
// a bounded wait for asynchronous state changes.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/flows/flow_services.h"
#include "core/flows/flow_state.h"

namespace zelvora::flows::testing {

// Polls `done` every millisecond for at most `limit`; true when it held.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));

struct EventLog {
  std::mutex mutex;
  std::vector<nlohmann::json> events;
  StateSink sink() {
    return [this](const nlohmann::json& e) {
      std::lock_guard lock(mutex);
      events.push_back(e);
    };
  }
  std::vector<nlohmann::json> all() {
    std::lock_guard lock(mutex);
    return events;
  }
};

CallFailure apiFailure(long status, std::string code, std::string message = "sunucu mesajı",
                       nlohmann::json details = nullptr);

}  // namespace zelvora::flows::testing
