/*
 * Implements the flow tests' bounded polling wait and builds service refusals shaped as the
 * service client reports them.
 */
#include "core/flows/flow_test_support.h"

#include <thread>

namespace zelvora::flows::testing {

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // One last check after the deadline, so a condition that becomes true just as time runs out
  // still counts.
  return done();
}

api::ApiFailure refusal(long status, std::string code, std::string message, nlohmann::json details) {
  // details are kept only when they are a JSON object, and requestId is always empty.
  return api::ApiFailure::service({.status = status,
                                   .code = std::move(code),
                                   .message = std::move(message),
                                   .details = details.is_object() ? std::optional(std::move(details)) : std::nullopt,
                                   .requestId = std::nullopt});
}

}  // namespace zelvora::flows::testing
