#include "core/api/api_error.h"

namespace zelvora::api {

ApiFailure ApiFailure::service(DesktopApiError error) { return {ApiFailureKind::Service, std::move(error)}; }

ApiFailure ApiFailure::network(std::string message) {
  return {ApiFailureKind::Network, {.status = 0, .code = NETWORK_ERROR, .message = std::move(message),
                                    .details = std::nullopt, .requestId = std::nullopt}};
}

ApiFailure ApiFailure::cancelled() {
  return {ApiFailureKind::Cancelled, {.status = 0, .code = REQUEST_CANCELLED, .message = "request cancelled",
                                      .details = std::nullopt, .requestId = std::nullopt}};
}

ApiFailure ApiFailure::notJson(long status, std::string message) {
  return {ApiFailureKind::NotJson, {.status = status, .code = RESPONSE_NOT_JSON, .message = std::move(message),
                                    .details = nlohmann::json{{"status", status}}, .requestId = std::nullopt}};
}

ApiFailure ApiFailure::invalidRequest(std::string description, nlohmann::json details) {
  return {ApiFailureKind::InvalidRequest, {.status = 0, .code = VALIDATION_ERROR, .message = std::move(description),
                                           .details = std::move(details), .requestId = std::nullopt}};
}

bool ApiFailure::is(long status, std::string_view code) const {
  return kind_ == ApiFailureKind::Service && error_.status == status && error_.code == code;
}

nlohmann::json ApiFailure::details() const { return error_.details.value_or(nullptr); }

base::Error toError(const ApiFailure& failure) {
  const auto kind = [&] {
    switch (failure.kind()) {
      case ApiFailureKind::Service:
        return base::ErrorKind::Service;
      case ApiFailureKind::Network:
      case ApiFailureKind::NotJson:
        return base::ErrorKind::Network;
      case ApiFailureKind::Cancelled:
      case ApiFailureKind::InvalidRequest:
        break;
    }
    return base::ErrorKind::Local;
  }();
  return {failure.code(), failure.message(), failure.details(), kind};
}

}  // namespace zelvora::api
