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
// verified, against the system's trust store or the authorities a request
// names instead; there is no switch to turn verification off.
//
// Replies: at most maxResponseBytes are read (a longer reply is abandoned),
// and they are taken as sent: no compressed encoding is asked for or decoded.
//
// Secrets: the bearer token is read from its holder only to write the
// Authorization line; that line, curl's copies of the header list and every
// buffer the reply grew through are wiped before they are released.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/secret_bytes.h"

namespace zelvora::api {

// The largest reply read by default: far above any record of the service.
inline constexpr std::size_t DEFAULT_MAX_RESPONSE_BYTES = 8u * 1024 * 1024;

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
  // Sent as given, in order. Never a secret: the token goes in bearerToken.
  std::vector<std::pair<std::string, std::string>> headers{};
  // Sent as "Authorization: Bearer <token>" when set and not empty; not owned.
  const base::SecretBytes* bearerToken = nullptr;
  std::optional<std::string> body{};  // nullopt: the request has no body at all
  // Time allowed to establish the connection (TCP and TLS).
  std::chrono::milliseconds connectTimeout{10'000};
  // Time allowed for the whole exchange; 0 = no limit.
  std::chrono::milliseconds totalTimeout{0};
  // Abort when nothing at all is received for this long; 0 = no limit.
  // Reported as HttpFailureKind::Timeout.
  std::chrono::milliseconds stallTimeout{60'000};
  // A reply body longer than this ends the request (HttpFailureKind::TooLarge).
  std::size_t maxResponseBytes = DEFAULT_MAX_RESPONSE_BYTES;
  // PEM file of the certificate authorities to trust instead of the system's
  // (a private service, tests); empty: the system's. Host names are checked
  // either way.
  std::string trustedCaFile{};
  // Called on the calling thread as the reply arrives: bytes received so far
  // and the announced length (0 while unknown). For long downloads.
  std::function<void(std::uint64_t received, std::uint64_t total)> onDownloadProgress{};
};

struct HttpResponse {
  long status = 0;
  std::string body;
};

enum class HttpFailureKind {
  Network,    // unreachable, refused, reset, TLS failure, malformed URL …
  Timeout,    // connect, total or stall time-out
  Cancelled,  // the caller's CancelToken was triggered
  TooLarge,   // the reply body passed maxResponseBytes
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
