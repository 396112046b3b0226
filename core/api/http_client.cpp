#include "core/api/http_client.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace zelvora::api {
namespace {

// How often a waiting request looks at its cancel token and stall clock.
constexpr int POLL_INTERVAL_MS = 50;

using SteadyClock = std::chrono::steady_clock;

void ensureCurl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
  std::string body;
  SteadyClock::time_point lastActivity = SteadyClock::now();
  curl_off_t lastUp = 0;
  curl_off_t lastDown = 0;
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  transfer->body.append(data, size * count);
  transfer->lastActivity = SteadyClock::now();
  return size * count;
}

size_t onHeader(char*, size_t size, size_t count, void* user) {
  static_cast<Transfer*>(user)->lastActivity = SteadyClock::now();
  return size * count;
}

// Counts bytes going out as activity too, so a slow upload is not a stall.
int onProgress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
  auto* transfer = static_cast<Transfer*>(user);
  if (dlnow != transfer->lastDown || ulnow != transfer->lastUp) {
    transfer->lastDown = dlnow;
    transfer->lastUp = ulnow;
    transfer->lastActivity = SteadyClock::now();
  }
  return 0;
}

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

HttpFailure failure(HttpFailureKind kind, std::string message) { return {kind, std::move(message)}; }

HttpFailure fromCurlCode(CURLcode code, const char* errorBuffer) {
  std::string message = errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(code);
  if (code == CURLE_OPERATION_TIMEDOUT) return failure(HttpFailureKind::Timeout, std::move(message));
  return failure(HttpFailureKind::Network, std::move(message));
}

}  // namespace

std::expected<HttpResponse, HttpFailure> performHttp(const HttpRequest& request, const CancelToken* cancel) {
  if (cancel != nullptr && cancel->cancelled()) {
    return std::unexpected(failure(HttpFailureKind::Cancelled, "request cancelled"));
  }
  ensureCurl();

  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
  if (!easy || !multi) return std::unexpected(failure(HttpFailureKind::Network, "cannot create HTTP handle"));
  CURL* h = easy.get();

  Transfer transfer;
  char errorBuffer[CURL_ERROR_SIZE] = {0};

  curl_slist* rawHeaders = nullptr;
  for (const auto& [name, value] : request.headers) {
    const std::string line = name + ": " + value;
    curl_slist* next = curl_slist_append(rawHeaders, line.c_str());
    if (next == nullptr) {
      curl_slist_free_all(rawHeaders);
      return std::unexpected(failure(HttpFailureKind::Network, "cannot build request headers"));
    }
    rawHeaders = next;
  }
  // Without this libcurl waits for "100 Continue" before larger bodies.
  if (curl_slist* next = curl_slist_append(rawHeaders, "Expect:"); next != nullptr) rawHeaders = next;
  std::unique_ptr<curl_slist, SlistDeleter> headers(rawHeaders);

  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  // The URL goes out as written: no squashing of "/../" or "/./".
  curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connectTimeout.count()));
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.totalTimeout.count()));

  if (request.method == "GET") {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else if (request.method == "HEAD") {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  // POST, PUT and PATCH without a body still say "Content-Length: 0", so that
  // the server does not wait for a body that never comes.
  const bool sendsBody =
      request.body.has_value() || request.method == "POST" || request.method == "PUT" || request.method == "PATCH";
  if (sendsBody) {
    static const char EMPTY[] = "";
    const char* data = request.body ? request.body->data() : EMPTY;
    const auto size = static_cast<curl_off_t>(request.body ? request.body->size() : 0);
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, size);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, data);
    // POSTFIELDS switches the method to POST; keep the caller's.
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }

  curl_multi_add_handle(multi.get(), h);
  const auto detach = [&] { curl_multi_remove_handle(multi.get(), h); };

  transfer.lastActivity = SteadyClock::now();
  for (;;) {
    int running = 0;
    if (CURLMcode code = curl_multi_perform(multi.get(), &running); code != CURLM_OK) {
      detach();
      return std::unexpected(failure(HttpFailureKind::Network, curl_multi_strerror(code)));
    }
    if (running == 0) break;
    if (cancel != nullptr && cancel->cancelled()) {
      detach();
      return std::unexpected(failure(HttpFailureKind::Cancelled, "request cancelled"));
    }
    if (request.stallTimeout.count() > 0 && SteadyClock::now() - transfer.lastActivity >= request.stallTimeout) {
      detach();
      return std::unexpected(failure(HttpFailureKind::Timeout,
                                     "no data received for " + std::to_string(request.stallTimeout.count()) + " ms"));
    }
    if (CURLMcode code = curl_multi_poll(multi.get(), nullptr, 0, POLL_INTERVAL_MS, nullptr); code != CURLM_OK) {
      detach();
      return std::unexpected(failure(HttpFailureKind::Network, curl_multi_strerror(code)));
    }
  }

  CURLcode result = CURLE_OK;
  int queued = 0;
  while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
    if (message->msg == CURLMSG_DONE && message->easy_handle == h) result = message->data.result;
  }
  detach();
  if (result != CURLE_OK) return std::unexpected(fromCurlCode(result, errorBuffer));

  HttpResponse response;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
  response.body = std::move(transfer.body);
  return response;
}

}  // namespace zelvora::api
