// apiFetch: the one request function for the service's REST API.
//
// It builds the request (base URL + path, JSON headers, optional bearer token,
// optional JSON body), reads the whole reply, turns an error reply into a
// DesktopApiError, and validates a success reply against the record the
// caller names. It keeps no state: no session, no cache, no retry. What an
// error means is for the caller to decide; a 401 is an ordinary failure.
//
// Time limits: 10 s to connect, and a request that receives nothing for 60 s
// is abandoned as a network failure, so a broken office network cannot leave a
// caller waiting forever. There is no limit on a reply that keeps arriving.
//
// Threads: blocking; call from worker threads only, never from the UI thread.
// Any number of calls may run at once. A CancelToken set from another thread
// ends the call with a Cancelled failure.
//
// Secrets: the access token is read from its SecretBytes only to write the
// Authorization header; every buffer that held the header, the request body
// or the raw reply text is wiped before it is released. Nothing is logged.
#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/api/api_error.h"
#include "core/api/http_client.h"
#include "base/secret_bytes.h"
#include "records/schema.h"

namespace zelvora::api {

enum class Method { Get, Post, Patch, Delete };

struct ApiFetchOptions {
  Method method = Method::Get;
  // The request body; absent means no body at all.
  std::optional<nlohmann::json> body{};
  // The session's bearer token; null or empty means no Authorization header.
  const base::SecretBytes* accessToken = nullptr;
  // Lets another thread abort the request.
  const CancelToken* signal = nullptr;
  // Abandon the request when nothing is received for this long; 0 = never.
  std::chrono::milliseconds stallTimeout{60'000};
};

// The service's base URL, ending in "/v1". In order of precedence: the value
// given to setApiBaseUrl, the environment variable ZELVORA_API_BASE_URL (read
// once), and the build setting API_BASE_URL (default
// "http://127.0.0.1:3001/v1"). Thread-safe.
std::string apiBaseUrl();
// Overrides the base URL for the whole process (tests, a command-line option);
// nullopt restores the default. Thread-safe.
void setApiBaseUrl(std::optional<std::string> baseUrl);

// Calls the service at apiBaseUrl() + `path` (joined as text; `path` begins
// with "/" and carries its own query string).
//
// Gives the validated record when `responseSchema` is given (members it does
// not name are dropped), otherwise the parsed reply as it came; an empty reply
// body gives the empty object.
// Fails with:
//   Service  for a status outside 200-299 (the envelope's code and message, or
//            "API_UNKNOWN_ERROR" with "HTTP <status>" when the body is not an
//            envelope), and for a success reply that fails the schema
//            ("API_RESPONSE_INVALID" with the validator's description);
//   NotJson  for a body that is not JSON, whatever the status;
//   Network / Cancelled from the transport.
std::expected<nlohmann::json, ApiFailure> apiFetch(std::string_view path, const ApiFetchOptions& options = {},
                                                   const records::Schema* responseSchema = nullptr);

// Zeroes every text inside a JSON value (for bodies that held a password or a
// token) before it is dropped.
void wipeJson(nlohmann::json& value) noexcept;

}  // namespace zelvora::api
