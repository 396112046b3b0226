/*
 * Sends one JSON request to the service and turns the outcome into either a JSON value or an
 * ApiFailure. apiFetch builds the request from apiBaseUrl() and the caller's options, hands it to
 * performHttp, and wipes the sent body. It then passes the status and raw text to interpretReply,
 * which parses the text, reads the error envelope through readEnvelope for a non-2xx status, and
 * otherwise validates the reply against the optional schema. The base URL is process-wide state: a
 * mutex-guarded override, falling back to a value computed once from the environment or the
 * compiled default.
 */
#include "core/api/api_fetch.h"

#include <cstdlib>
#include <mutex>

#ifndef ZELVORA_API_BASE_URL
#define ZELVORA_API_BASE_URL "http://127.0.0.1:3001/v1"
#endif

namespace zelvora::api {
namespace {

std::mutex baseUrlMutex;
std::optional<std::string> baseUrlOverride;

const std::string& defaultBaseUrl() {
  // The lambda runs only on the first call, so later changes to the environment have no effect; a
  // set but empty variable counts as unset.
  static const std::string url = [] {
    const char* fromEnv = std::getenv("ZELVORA_API_BASE_URL");
    return (fromEnv != nullptr && *fromEnv != '\0') ? std::string(fromEnv) : std::string(ZELVORA_API_BASE_URL);
  }();
  return url;
}

const char* methodName(Method method) {
  switch (method) {
    case Method::Get: return "GET";
    case Method::Post: return "POST";
    case Method::Patch: return "PATCH";
    case Method::Delete: return "DELETE";
  }
  // Reached only for a value outside the four enumerators, which then goes out as GET.
  return "GET";
}

// The service's error envelope: {"error": {code, message, details?, request_id?}}.
// Only code and message are required; a details that is not an object or a
// request_id that is not a string disqualifies the whole envelope.
std::optional<DesktopApiError> readEnvelope(long status, const nlohmann::json& reply) {
  if (!reply.is_object()) return std::nullopt;
  const auto error = reply.find("error");
  if (error == reply.end() || !error->is_object()) return std::nullopt;
  const auto code = error->find("code");
  const auto message = error->find("message");
  if (code == error->end() || !code->is_string() || message == error->end() || !message->is_string()) {
    return std::nullopt;
  }
  // Members of the error object other than these four are ignored, so extra fields such as a
  // timestamp never disqualify it.
  DesktopApiError result{.status = status,
                         .code = code->get<std::string>(),
                         .message = message->get<std::string>(),
                         .details = std::nullopt,
                         .requestId = std::nullopt};
  if (const auto details = error->find("details"); details != error->end()) {
    if (!details->is_object()) return std::nullopt;
    result.details = *details;
  }
  if (const auto requestId = error->find("request_id"); requestId != error->end()) {
    if (!requestId->is_string()) return std::nullopt;
    result.requestId = requestId->get<std::string>();
  }
  return result;
}

std::expected<nlohmann::json, ApiFailure> interpretReply(long status, const std::string& body,
                                                         const records::Schema* responseSchema) {
  nlohmann::json reply = nlohmann::json::object();
  // An empty body stands for the empty object, so a 204 with no content yields {} when no schema
  // is given.
  if (!body.empty()) {
    // Parsing comes before the status check, so a non-JSON body is NotJson even on a 502 and no
    // envelope is looked for.
    try {
      reply = nlohmann::json::parse(body);
    } catch (const nlohmann::json::exception& error) {
      return std::unexpected(ApiFailure::notJson(status, error.what()));
    }
  }

  if (status < 200 || status > 299) {
    if (auto envelope = readEnvelope(status, reply)) return std::unexpected(ApiFailure::service(std::move(*envelope)));
    // Any non-2xx reply that is not a valid envelope, including {} from an empty body, becomes
    // API_UNKNOWN_ERROR with a message such as "HTTP 502".
    return std::unexpected(ApiFailure::service({.status = status,
                                                .code = API_UNKNOWN_ERROR,
                                                .message = "HTTP " + std::to_string(status),
                                                .details = std::nullopt,
                                                .requestId = std::nullopt}));
  }

  if (responseSchema == nullptr) return reply;
  auto validated = responseSchema->parse(reply);
  // The validator's result is what is returned, so the parsed reply's texts are zeroed whether
  // validation passed or failed.
  wipeJson(reply);
  if (!validated) {
    return std::unexpected(ApiFailure::service({.status = status,
                                                .code = API_RESPONSE_INVALID,
                                                .message = validated.error().description(),
                                                .details = std::nullopt,
                                                .requestId = std::nullopt}));
  }
  return std::move(*validated);
}

}  // namespace

std::string apiBaseUrl() {
  {
    std::lock_guard lock(baseUrlMutex);
    // The lock is released before defaultBaseUrl is consulted, and the string is returned by
    // value, so a later setApiBaseUrl does not change a URL already handed out.
    if (baseUrlOverride) return *baseUrlOverride;
  }
  return defaultBaseUrl();
}

void setApiBaseUrl(std::optional<std::string> baseUrl) {
  std::lock_guard lock(baseUrlMutex);
  baseUrlOverride = std::move(baseUrl);
}

void wipeJson(nlohmann::json& value) noexcept {
  if (value.is_string()) {
    base::wipe(value.get_ref<std::string&>());
  } else if (value.is_structured()) {
    for (auto& item : value) wipeJson(item);
  }
}

std::expected<nlohmann::json, ApiFailure> apiFetch(std::string_view path, const ApiFetchOptions& options,
                                                   const records::Schema* responseSchema) {
  // The connect limit is fixed and only the stall limit comes from the caller; the path is
  // appended as text, so "/jobs?a=1" becomes the base URL followed by "/jobs?a=1" unchanged.
  HttpRequest request{.method = methodName(options.method),
                      .url = apiBaseUrl() + std::string(path),
                      .headers = {{"Content-Type", "application/json"}, {"Accept", "application/json"}},
                      .bearerToken = options.accessToken,
                      .body = std::nullopt,
                      .connectTimeout = std::chrono::seconds(10),
                      .totalTimeout = std::chrono::milliseconds(0),
                      .stallTimeout = options.stallTimeout};
  if (options.body) {
    try {
      request.body = options.body->dump();
    } catch (const nlohmann::json::exception&) {  // a text that is not UTF-8
      // Nothing has been sent yet, so this is an invalid request with empty details rather than a
      // network failure.
      return std::unexpected(ApiFailure::invalidRequest("request body is not valid UTF-8", nlohmann::json::object()));
    }
  }

  auto response = performHttp(request, options.signal);

  // The body may hold a password.
  if (request.body) base::wipe(*request.body);

  if (!response) {
    // A cancel through the token is told apart; every other transport error becomes a Network
    // failure carrying the transport's message.
    if (response.error().kind == HttpFailureKind::Cancelled) return std::unexpected(ApiFailure::cancelled());
    return std::unexpected(ApiFailure::network(std::move(response.error().message)));
  }
  auto result = interpretReply(response->status, response->body, responseSchema);
  // The raw text is zeroed only after interpretReply has parsed it into its own JSON value, on
  // success and failure alike.
  base::wipe(response->body);
  return result;
}

}  // namespace zelvora::api
