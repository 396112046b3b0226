// DesktopApiError and ApiFailure: how a call to the service can fail.
//
// A call fails in one of five ways, told apart by ApiFailure::kind():
//   Service         the service answered with an error status, or a success
//                   reply that does not match the caller's record
//                   (a DesktopApiError: status, code, message, details,
//                   requestId);
//   Network         the exchange did not complete: unreachable, reset, TLS
//                   failure, or a time-out (connect, or nothing received for
//                   the stall limit);
//   Cancelled       the caller's CancelToken was triggered;
//   NotJson         the reply body is not JSON, whatever its status;
//   InvalidRequest  the request body or query broke its record's rules; nothing
//                   was sent.
// toError() is the one conversion into the client's error shape (base::Error)
// for everything beyond the service client: the flows' callers, the bridge.
//
// Thread safety: plain values; distinct objects may be used from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/error.h"

namespace zelvora::api {

// Codes of failures that are not the service's.
inline constexpr const char* NETWORK_ERROR = "NETWORK_ERROR";
inline constexpr const char* REQUEST_CANCELLED = "REQUEST_CANCELLED";
inline constexpr const char* RESPONSE_NOT_JSON = "RESPONSE_NOT_JSON";
inline constexpr const char* VALIDATION_ERROR = "VALIDATION_ERROR";
// Codes the client itself gives a DesktopApiError.
inline constexpr const char* API_UNKNOWN_ERROR = "API_UNKNOWN_ERROR";
inline constexpr const char* API_RESPONSE_INVALID = "API_RESPONSE_INVALID";

struct DesktopApiError {
  long status = 0;
  std::string code;
  std::string message;                    // the service's (Turkish) text, or the client's
  std::optional<nlohmann::json> details;  // always a JSON object when present
  std::optional<std::string> requestId;
};

enum class ApiFailureKind { Service, Network, Cancelled, NotJson, InvalidRequest };

class ApiFailure {
 public:
  static ApiFailure service(DesktopApiError error);
  static ApiFailure network(std::string message);
  static ApiFailure cancelled();
  // `status` is the reply's; the message is the parser's.
  static ApiFailure notJson(long status, std::string message);
  // `details` carries the validator's issues: {"issues": [{"path", "message"}…]}.
  static ApiFailure invalidRequest(std::string description, nlohmann::json details);

  [[nodiscard]] ApiFailureKind kind() const { return kind_; }
  [[nodiscard]] bool isApiError() const { return kind_ == ApiFailureKind::Service; }
  // The DesktopApiError; only meaningful when isApiError().
  [[nodiscard]] const DesktopApiError& apiError() const { return error_; }
  // True for a DesktopApiError with this status and code.
  [[nodiscard]] bool is(long status, std::string_view code) const;
  // The HTTP status of a DesktopApiError; 0 for every other failure.
  [[nodiscard]] long status() const { return kind_ == ApiFailureKind::Service ? error_.status : 0; }

  [[nodiscard]] const std::string& code() const { return error_.code; }
  [[nodiscard]] const std::string& message() const { return error_.message; }
  // A JSON object, or null.
  [[nodiscard]] nlohmann::json details() const;

 private:
  ApiFailure(ApiFailureKind kind, DesktopApiError error) : kind_(kind), error_(std::move(error)) {}
  ApiFailureKind kind_;
  DesktopApiError error_;
};

// The failure as a base::Error, the shape every caller beyond the service
// client and the page decide by:
//   Service         the DesktopApiError's code and message (the service's own
//                   text, "HTTP <status>", or the validator's description),
//                   kind Service; details: the service's details object, or
//                   null;
//   Network         NETWORK_ERROR, kind Network;
//   NotJson         RESPONSE_NOT_JSON, kind Network: a reply that is not JSON
//                   (a proxy's HTML error page) never came from the service;
//                   details {status};
//   Cancelled       REQUEST_CANCELLED, kind Local;
//   InvalidRequest  VALIDATION_ERROR, kind Local: nothing was sent; details
//                   {issues}. (The service's own VALIDATION_ERROR is a Service
//                   failure with the same code: the kind tells them apart.)
base::Error toError(const ApiFailure& failure);

}  // namespace zelvora::api
