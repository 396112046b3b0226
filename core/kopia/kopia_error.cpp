#include "core/kopia/kopia_error.h"

namespace zelvora::kopia {

base::Error KopiaError::toError() const {
  nlohmann::json details = nlohmann::json::object();
  if (exitCode) {
    details["exitCode"] = *exitCode;
  }
  if (stdoutText) {
    details["stdout"] = *stdoutText;
  }
  if (stderrText) {
    details["stderr"] = *stderrText;
  }
  if (cause) {
    const auto inner = cause->toError();
    nlohmann::json wrapped = inner.details.is_object() ? inner.details : nlohmann::json::object();
    wrapped["code"] = inner.code;
    wrapped["message"] = inner.message;
    details["cause"] = std::move(wrapped);
  } else if (causeText) {
    details["cause"] = *causeText;
  }
  return base::Error::local(code, message, details.empty() ? nlohmann::json(nullptr) : std::move(details));
}

}  // namespace zelvora::kopia
