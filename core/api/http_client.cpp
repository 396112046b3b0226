/*
 * Runs one blocking HTTP exchange on a private libcurl easy handle, driven through its own multi
 * handle so the calling thread can check a cancel token and a stall clock between short polls.
 * performHttp builds the header list, sets the options, then loops between perform and poll. The
 * callbacks onBody, onHeader and onProgress share one Transfer through curl's user pointer: they
 * collect the body under a size cap and stamp the last time anything moved. When the loop ends,
 * the handle's final result and the Transfer's flags become either an HttpResponse or an
 * HttpFailure.
 */
#include "core/api/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <span>

namespace zelvora::api {
namespace {

// How often a waiting request looks at its cancel token and stall clock.
constexpr int POLL_INTERVAL_MS = 50;

using SteadyClock = std::chrono::steady_clock;

// curl_global_init must run once per process before any handle exists, and it is not safe to race,
// so every call goes through call_once.
void ensureCurl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// State shared by the three callbacks of one request; it lives on performHttp's stack, and curl
// calls the callbacks only from inside curl_multi_perform while this object is alive.
struct Transfer {
  std::string body;
  std::size_t maxBytes = DEFAULT_MAX_RESPONSE_BYTES;
  bool tooLarge = false;
  SteadyClock::time_point lastActivity = SteadyClock::now();
  curl_off_t lastUp = 0;
  curl_off_t lastDown = 0;
  const std::function<void(std::uint64_t, std::uint64_t)>* onDownloadProgress = nullptr;
  ~Transfer() { base::wipe(body); }  // what was not handed to the caller
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t bytes = size * count;
  std::string& body = transfer->body;
  // body.size() never passes maxBytes, so the subtraction cannot wrap; with maxBytes 2000 and 1900
  // bytes held, a 100-byte chunk fits and a 101-byte chunk sets tooLarge.
  if (bytes > transfer->maxBytes - body.size()) {
    transfer->tooLarge = true;
    return 0;  // curl ends the transfer with a write error
  }
  // Grown by hand so that no buffer the reply (a token, perhaps) passed
  // through is released unwiped.
  if (body.size() + bytes > body.capacity()) {
    std::string bigger;
    // Doubles the capacity, or jumps straight to the size needed: capacity 16 holding 10 bytes,
    // given a 100-byte chunk, reserves 110.
    bigger.reserve(std::max(body.capacity() * 2, body.size() + bytes));
    bigger.append(body);
    // The old buffer is zeroed before the swap and is then freed when bigger leaves this block.
    base::wipe(body);
    body.swap(bigger);
  }
  body.append(data, bytes);
  transfer->lastActivity = SteadyClock::now();
  return bytes;
}

// Header bytes count as activity for the stall clock; returning the full length tells curl they
// were all consumed.
size_t onHeader(char*, size_t size, size_t count, void* user) {
  static_cast<Transfer*>(user)->lastActivity = SteadyClock::now();
  return size * count;
}

// Counts bytes going out as activity too, so a slow upload is not a stall.
int onProgress(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
  auto* transfer = static_cast<Transfer*>(user);
  // The caller's progress function runs only when the received count changed and only if it holds
  // a target; an unknown or negative total is passed as 0.
  if (dlnow != transfer->lastDown && transfer->onDownloadProgress != nullptr && *transfer->onDownloadProgress) {
    (*transfer->onDownloadProgress)(static_cast<std::uint64_t>(dlnow), static_cast<std::uint64_t>(std::max<curl_off_t>(dltotal, 0)));
  }
  // curl calls this callback periodically even when nothing moves, so the stall clock is stamped
  // only when a counter actually changed.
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
// The header lines may hold the bearer token: zeroed before they are freed.
struct SlistDeleter {
  void operator()(curl_slist* list) const {
    for (curl_slist* item = list; item != nullptr; item = item->next) {
      if (item->data != nullptr) base::wipe(std::span(reinterpret_cast<std::uint8_t*>(item->data), std::strlen(item->data)));
    }
    curl_slist_free_all(list);
  }
};

HttpFailure failure(HttpFailureKind kind, std::string message) { return {kind, std::move(message)}; }

HttpFailure fromCurlCode(CURLcode code, const char* errorBuffer) {
  // curl's detailed error text is preferred, and the generic text for the code is used only if the
  // error buffer stayed empty. Only CURLE_OPERATION_TIMEDOUT, which covers the connect and total
  // limits, becomes Timeout; every other code is Network.
  std::string message = errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(code);
  if (code == CURLE_OPERATION_TIMEDOUT) return failure(HttpFailureKind::Timeout, std::move(message));
  return failure(HttpFailureKind::Network, std::move(message));
}

}  // namespace

std::expected<HttpResponse, HttpFailure> performHttp(const HttpRequest& request, const CancelToken* cancel) {
  // Checked before anything is initialised, so an already cancelled request returns with no
  // connection opened.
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

  std::unique_ptr<curl_slist, SlistDeleter> headers;
  const auto addHeader = [&headers](const std::string& line) {
    curl_slist* next = curl_slist_append(headers.get(), line.c_str());
    // curl_slist_append returns the list's head, which after the first line is the pointer already
    // held; releasing first stops reset from freeing the list it is about to store. On failure the
    // old list stays owned and is freed.
    if (next == nullptr) return false;
    (void)headers.release();
    headers.reset(next);
    return true;
  };
  bool built = true;
  // Once one append fails, && skips the remaining lines, and the request ends at the check below.
  for (const auto& [name, value] : request.headers) built = built && addHeader(name + ": " + value);
  if (request.bearerToken != nullptr && !request.bearerToken->empty()) {
    std::string line = "Authorization: Bearer ";
    line += base::revealText(*request.bearerToken);
    built = built && addHeader(line);
    // curl_slist_append copies the text, so this local copy of the token line is zeroed at once.
    base::wipe(line);
  }
  // Without this libcurl waits for "100 Continue" before larger bodies.
  built = built && addHeader("Expect:");
  if (!built) return std::unexpected(failure(HttpFailureKind::Network, "cannot build request headers"));
  transfer.maxBytes = request.maxResponseBytes;
  transfer.onDownloadProgress = &request.onDownloadProgress;

  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  // Any other scheme, file for example, fails before a connection is made, as a Network failure.
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // No signals for timeouts, as libcurl requires when handles run on several threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  // Redirects are not followed: a 3xx comes back as an ordinary response.
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  // The URL goes out as written: no squashing of "/../" or "/./".
  curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
  if (!request.trustedCaFile.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, request.trustedCaFile.c_str());
  // No compressed encodings: a reply is read as sent, and its size is what
  // maxResponseBytes counts.
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxResponseBytes));
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connectTimeout.count()));
  // A zero totalTimeout is also no limit for curl, matching the field's meaning.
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
    // POSTFIELDS keeps only the pointer, so the empty body points at static storage, while a real
    // body lives in the caller's request for the whole call.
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

  // Restarted here so the time spent building the request does not count toward a stall.
  transfer.lastActivity = SteadyClock::now();
  for (;;) {
    int running = 0;
    if (CURLMcode code = curl_multi_perform(multi.get(), &running); code != CURLM_OK) {
      detach();
      return std::unexpected(failure(HttpFailureKind::Network, curl_multi_strerror(code)));
    }
    // running reaching zero means the transfer ended, successfully or not; the outcome is read
    // from the message queue below.
    if (running == 0) break;
    if (cancel != nullptr && cancel->cancelled()) {
      detach();
      return std::unexpected(failure(HttpFailureKind::Cancelled, "request cancelled"));
    }
    // Checked on every round, so the stall limit holds to within one poll interval.
    if (request.stallTimeout.count() > 0 && SteadyClock::now() - transfer.lastActivity >= request.stallTimeout) {
      detach();
      return std::unexpected(failure(HttpFailureKind::Timeout,
                                     "no data received for " + std::to_string(request.stallTimeout.count()) + " ms"));
    }
    // Waits at most POLL_INTERVAL_MS and returns early on socket activity, so a cancellation is
    // noticed within about one interval.
    if (CURLMcode code = curl_multi_poll(multi.get(), nullptr, 0, POLL_INTERVAL_MS, nullptr); code != CURLM_OK) {
      detach();
      return std::unexpected(failure(HttpFailureKind::Network, curl_multi_strerror(code)));
    }
  }

  CURLcode result = CURLE_OK;
  int queued = 0;
  // Drains every queued message; only the DONE message for this handle sets result.
  while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
    if (message->msg == CURLMSG_DONE && message->easy_handle == h) result = message->data.result;
  }
  detach();
  // Checked before result because onBody's refusal makes curl report a write error, which would
  // otherwise come out as Network.
  if (transfer.tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
    return std::unexpected(failure(HttpFailureKind::TooLarge,
                                   "reply larger than " + std::to_string(request.maxResponseBytes) + " bytes"));
  }
  if (result != CURLE_OK) return std::unexpected(fromCurlCode(result, errorBuffer));

  HttpResponse response;
  // The easy handle stays valid after removal from the multi handle, so its status can still be
  // read here.
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
  // Moving the body out hands its buffer to the caller and leaves Transfer's destructor only an
  // empty string to wipe.
  response.body = std::move(transfer.body);
  return response;
}

}  // namespace zelvora::api
