// Test support for the flows: a recorded event stream, a bounded wait for a
// state pushed from another thread, and service failures as the service
// client gives them.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/api/api_error.h"
#include "core/flows/flow_core.h"
#include "core/flows/setup_state.h"
#include "core/flows/unlock_state.h"

namespace zelvora::flows {

// Readable names in test failures.
inline void PrintTo(SetupStage stage, std::ostream* out) { *out << stageName(stage); }
inline void PrintTo(SetupScreen screen, std::ostream* out) { *out << screenName(screen); }
inline void PrintTo(UnlockPhase phase, std::ostream* out) { *out << phaseName(phase); }
inline void PrintTo(Route route, std::ostream* out) { *out << routeName(route); }
inline void PrintTo(const ErrorRef& error, std::ostream* out) {
  *out << (error.key.empty() ? "text: " + error.text : "key: " + error.key);
}

}  // namespace zelvora::flows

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

// A refusal of the service: an HTTP status with the service's code.
api::ApiFailure refusal(long status, std::string code, std::string message = "sunucu mesajı",
                        nlohmann::json details = nullptr);

}  // namespace zelvora::flows::testing
