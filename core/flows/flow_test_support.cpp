#include "core/flows/flow_test_support.h"

#include <thread>

namespace zelvora::flows::testing {

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

CallFailure apiFailure(long status, std::string code, std::string message, nlohmann::json details) {
  CallFailure f;
  f.apiError = true;
  f.status = status;
  f.code = std::move(code);
  f.message = std::move(message);
  f.details = std::move(details);
  return f;
}

}  // namespace zelvora::flows::testing
