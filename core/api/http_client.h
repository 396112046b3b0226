// Plain HTTP over libcurl: one blocking request, whole reply in memory.
//
// This is the transport under apiFetch and the one the scheduler's run
// reporter uses directly. It knows nothing about the service's envelope or
// JSON; it sends bytes and gives back the status and the body.
//
// Threads: performHttp() blocks the calling thread until the exchange ends and
// may be called from any worker thread, from several at once (each call owns
// its own curl handle). Never call it on the UI thread. A CancelToken may be
// triggered from any thread; the request it guards ends within about 100 ms
// with HttpFailureKind::Cancelled.
//
// TLS: for https URLs the peer's certificate and host name are always
// verified against the system's trust store; there is no switch to turn that
// off.
#pragma once

#include <atomic>
#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zelvora::api {

// Lets one thread abort a request that another thread is waiting on.
// Thread-safe; a token stays cancelled once cancelled (use a fresh token for
// the next request).
class CancelToken {
 public:
  void cancel() noexcept { cancelled_.store(true, std::memory_order_release); }
  [[nodiscard]] bool cancelled() const noexcept { return cancelled_.load(std::memory_order_acquire); }

 private:
  std::atomic<bool> cancelled_{false};
};

struct HttpRequest {
  std::string method = "GET";  // any token: GET, POST, PATCH, DELETE …
  std::string url;
  // Sent as given, in order. Header values are never logged (one of them may
  // carry a bearer token).
  std::vector<std::pair<std::string, std::string>> headers{};
  std::optional<std::string> body{};  // nullopt: the request has no body at all
  // Time allowed to establish the connection (TCP and TLS).
  std::chrono::milliseconds connectTimeout{10'000};
  // Time allowed for the whole exchange; 0 = no limit.
  std::chrono::milliseconds totalTimeout{0};
  // Abort when nothing at all is received for this long; 0 = no limit.
  // Reported as HttpFailureKind::Timeout.
  std::chrono::milliseconds stallTimeout{60'000};
};

struct HttpResponse {
  long status = 0;
  std::string body;
};

enum class HttpFailureKind {
  Network,    // unreachable, refused, reset, TLS failure, malformed URL …
  Timeout,    // connect, total or stall time-out
  Cancelled,  // the caller's CancelToken was triggered
};

struct HttpFailure {
  HttpFailureKind kind;
  std::string message;  // libcurl's description; never contains header values
};

// Performs one request. Any status (2xx, 4xx, 5xx) is a response; only a
// failure to complete the exchange is an HttpFailure. A token already
// cancelled before the call sends nothing.
std::expected<HttpResponse, HttpFailure> performHttp(const HttpRequest& request,
                                                     const CancelToken* cancel = nullptr);

}  // namespace zelvora::api
