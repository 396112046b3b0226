// ApiError: a failed request as the service reports it — HTTP status, stable
// upper-case code, Turkish message, English message and optional details —
// and the error envelope every error status carries:
//   {"error": {"code", "message", "message_en", "details"?, "request_id", "timestamp"}}
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace zelvora::service {

struct ApiError {
  int status = 500;
  std::string code;
  std::string message;     // Turkish
  std::string messageEn;   // English
  nlohmann::json details;  // an object, or null for none

  ApiError withDetails(nlohmann::json more) const {
    ApiError copy = *this;
    copy.details = std::move(more);
    return copy;
  }
};

nlohmann::json errorEnvelope(const ApiError& error, const std::string& requestId, const std::string& timestamp);

// The service's common failures.
namespace errors {
ApiError notFound();
ApiError methodNotAllowed();
ApiError payloadTooLarge();
ApiError badRequest();
ApiError invalidJson();
// VALIDATION_ERROR for a body whose arrays and objects nest deeper than `limit`.
ApiError nestedTooDeep(int limit);
// VALIDATION_ERROR with the validator's description as message; `issues` (a
// JSON array of {path, message}) goes into details.
ApiError validation(const std::string& description, nlohmann::json issues = nlohmann::json::array());
ApiError authRequired();
ApiError tokenInvalid();
ApiError internal();
// An error whose status has no envelope of its own (transport-level failures).
ApiError forStatus(int status);
}  // namespace errors

}  // namespace zelvora::service
