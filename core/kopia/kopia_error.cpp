#include "core/kopia/kopia_error.h"

#include <nlohmann/json.hpp>

namespace zelvora::kopia {

std::string_view codeName(KopiaErrorCode code) noexcept {
  switch (code) {
    case KopiaErrorCode::KOPIA_INVALID_ARG:
      return "KOPIA_INVALID_ARG";
    case KopiaErrorCode::KOPIA_EXEC_FAILED:
      return "KOPIA_EXEC_FAILED";
    case KopiaErrorCode::KOPIA_PARSE_ERROR:
      return "KOPIA_PARSE_ERROR";
    case KopiaErrorCode::KOPIA_REPO_INIT_FAILED:
      return "KOPIA_REPO_INIT_FAILED";
    case KopiaErrorCode::KOPIA_REPO_OPEN_FAILED:
      return "KOPIA_REPO_OPEN_FAILED";
  }
  return "KOPIA_EXEC_FAILED";
}

nlohmann::json KopiaError::toJson() const {
  nlohmann::json j{{"name", "KopiaError"}, {"code", codeName()}, {"message", message}};
  if (exitCode) {
    j["exitCode"] = *exitCode;
  }
  if (stdoutText) {
    j["stdout"] = *stdoutText;
  }
  if (stderrText) {
    j["stderr"] = *stderrText;
  }
  if (cause) {
    j["cause"] = cause->toJson();
  } else if (causeText) {
    j["cause"] = *causeText;
  }
  return j;
}

}  // namespace zelvora::kopia
