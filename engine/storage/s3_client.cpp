#include "engine/storage/s3_client.h"

#include <curl/curl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>

namespace zelvora::engine {
namespace {

void initCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Where PUT bodies come from: a memory span or a file, read from `pos`;
// paced by `rate` when one is set.
struct BodySource {
  const std::uint8_t* data = nullptr;
  int fd = -1;
  std::uint64_t size = 0;
  std::uint64_t pos = 0;
  SendRate* rate = nullptr;
};

std::size_t readBody(char* buffer, std::size_t size, std::size_t count, void* user) {
  auto* src = static_cast<BodySource*>(user);
  std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size * count, src->size - src->pos));
  if (want == 0) return 0;
  if (src->rate != nullptr) {
    // libcurl sends what this returns at once: hand it out in pieces the
    // rate has paid for (a body sent again after a retry pays again).
    want = static_cast<std::size_t>(std::min<std::uint64_t>(want, src->rate->pieceBytes()));
    src->rate->take(want);
  }
  if (src->fd < 0) {
    std::memcpy(buffer, src->data + src->pos, want);
  } else {
    ssize_t n = 0;
    do {
      n = ::pread(src->fd, buffer, want, static_cast<off_t>(src->pos));
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return CURL_READFUNC_ABORT;
    want = static_cast<std::size_t>(n);
  }
  src->pos += want;
  return want;
}

// libcurl rewinds the body when it must send it again on a fresh connection.
int seekBody(void* user, curl_off_t offset, int origin) {
  auto* src = static_cast<BodySource*>(user);
  if (origin != SEEK_SET || offset < 0 || static_cast<std::uint64_t>(offset) > src->size) return CURL_SEEKFUNC_FAIL;
  src->pos = static_cast<std::uint64_t>(offset);
  return CURL_SEEKFUNC_OK;
}

std::size_t writeBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* response = static_cast<S3Response*>(user);
  const std::size_t n = size * count;
  if (response->body.size() + n > response->maxBody) {
    response->tooLarge = true;
    return 0;  // libcurl stops the transfer
  }
  response->body.insert(response->body.end(), reinterpret_cast<std::uint8_t*>(data),
                        reinterpret_cast<std::uint8_t*>(data) + n);
  return n;
}

std::size_t readHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto* response = static_cast<S3Response*>(user);
  std::string_view line(data, size * count);
  auto colon = line.find(':');
  if (colon == std::string_view::npos) return size * count;
  std::string name(line.substr(0, colon));
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  std::string_view value = line.substr(colon + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' ')) value.remove_suffix(1);
  if (name == "last-modified") response->lastModified = std::string(value);
  if (name == "content-length") {
    std::uint64_t n = 0;
    bool ok = !value.empty();
    for (char c : value) {
      if (c < '0' || c > '9') ok = false;
      else n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (ok) response->contentLength = n;
  }
  return size * count;
}

// Failures where trying again can help: the connection broke or never came.
bool retryableTransport(int code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      return true;
    default:
      return false;
  }
}

bool unreachable(int code) {
  return retryableTransport(code) || code == CURLE_PEER_FAILED_VERIFICATION || code == CURLE_SSL_CACERT_BADFILE ||
         code == CURLE_COULDNT_RESOLVE_PROXY;
}

std::string oneLine(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return text;
}

std::string decodeEntities(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      out += text[i];
      continue;
    }
    auto semi = text.find(';', i);
    if (semi == std::string_view::npos) {
      out += text.substr(i);
      break;
    }
    std::string_view entity = text.substr(i + 1, semi - i - 1);
    if (entity == "amp") out += '&';
    else if (entity == "lt") out += '<';
    else if (entity == "gt") out += '>';
    else if (entity == "quot") out += '"';
    else if (entity == "apos") out += '\'';
    else if (entity.starts_with('#')) {
      unsigned long cp = entity.size() > 1 && (entity[1] == 'x' || entity[1] == 'X')
                             ? std::strtoul(std::string(entity.substr(2)).c_str(), nullptr, 16)
                             : std::strtoul(std::string(entity.substr(1)).c_str(), nullptr, 10);
      if (cp < 0x80) {
        out += static_cast<char>(cp);
      } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
      } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
      } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
      }
    } else {
      out += text.substr(i, semi - i + 1);
    }
    i = semi;
  }
  return out;
}

}  // namespace

std::string s3Encode(std::string_view text, bool keepSlash) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (std::isalnum(c) != 0 || c == '-' || c == '_' || c == '.' || c == '~' || (keepSlash && c == '/')) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += HEX[c >> 4];
      out += HEX[c & 15];
    }
  }
  return out;
}

std::string xmlText(std::string_view xml, std::string_view tag, std::size_t from, std::size_t* end) {
  const std::string open = "<" + std::string(tag) + ">";
  const std::string close = "</" + std::string(tag) + ">";
  auto start = xml.find(open, from);
  if (start == std::string_view::npos) {
    if (end != nullptr) *end = std::string_view::npos;
    return {};
  }
  start += open.size();
  auto stop = xml.find(close, start);
  if (stop == std::string_view::npos) {
    if (end != nullptr) *end = std::string_view::npos;
    return {};
  }
  if (end != nullptr) *end = stop + close.size();
  return decodeEntities(xml.substr(start, stop - start));
}

std::string sha256Hex(ByteView data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr);
  static constexpr char HEX[] = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < length; ++i) {
    out += HEX[digest[i] >> 4];
    out += HEX[digest[i] & 15];
  }
  return out;
}

S3Storage::Client::Client(const S3Location& location, base::SecretBytes secretKey, const S3Tuning& tuning)
    : location_(location), tuning_(tuning) {
  initCurlOnce();
  // libcurl wants a C string; keep it NUL-terminated in locked memory.
  auto key = base::reveal(secretKey);
  secret_ = base::SecretBytes(key.size() + 1);
  std::copy(key.begin(), key.end(), secret_.writable().begin());
  baseUrl_ = std::string(location_.disableTls ? "http://" : "https://") + location_.endpoint + "/" +
             s3Encode(location_.bucket, false);
  sigv4_ = "aws:amz:" + location_.region + ":s3";
  if (tuning_.maxConnections == 0) tuning_.maxConnections = 1;
  if (tuning_.attempts == 0) tuning_.attempts = 1;
}

S3Storage::Client::~Client() {
  for (void* h : idle_) curl_easy_cleanup(static_cast<CURL*>(h));
}

void* S3Storage::Client::acquire() {
  std::unique_lock lock(mutex_);
  freed_.wait(lock, [&] { return !idle_.empty() || created_ < tuning_.maxConnections; });
  if (!idle_.empty()) {
    void* h = idle_.back();
    idle_.pop_back();
    return h;
  }
  ++created_;
  return curl_easy_init();
}

long S3Storage::Client::lowSpeedLimit() const {
  // A paced upload shares the rate with every other request in flight: a
  // stall is then far below the rate's share, never the pacing itself.
  if (!tuning_.sendRate) return 1024L;
  const std::uint64_t share = tuning_.sendRate->bytesPerSecond() / (4U * tuning_.maxConnections);
  return static_cast<long>(std::clamp<std::uint64_t>(share, 1, 1024));
}

void S3Storage::Client::release(void* handle) {
  {
    std::lock_guard lock(mutex_);
    idle_.push_back(handle);
  }
  freed_.notify_one();
}

Result<S3Response> S3Storage::Client::sendOnce(void* handle, const S3Request& request, const std::string& sha256,
                                               int& curlCode) {
  CURL* curl = static_cast<CURL*>(handle);
  curl_easy_reset(curl);  // keeps the connection cache
  S3Response response;
  std::string url = baseUrl_;
  if (!request.key.empty()) url += "/" + s3Encode(request.key, true);
  if (!request.query.empty()) url += "?" + request.query;

  curl_slist* headers = nullptr;
  headers = curl_slist_append(headers, ("x-amz-content-sha256: " + sha256).c_str());
  // No "Expect:" line to turn off 100-continue: libcurl 7.88 would sign the
  // empty header, which no service then matches.
  BodySource source;
  std::string range;

  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_AWS_SIGV4, sigv4_.c_str());
  curl_easy_setopt(curl, CURLOPT_USERNAME, location_.accessKey.c_str());
  curl_easy_setopt(curl, CURLOPT_PASSWORD, reinterpret_cast<const char*>(base::reveal(secret_).data()));
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(tuning_.connectTimeout.count()));
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, lowSpeedLimit());
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(tuning_.stallTimeout.count()));
  curl_easy_setopt(curl, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeBody);
  response.maxBody = request.maxReply > 0 ? request.maxReply : tuning_.maxReplyBytes;
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, readHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &response);

  const std::string method = request.method;
  if (method == "HEAD") {
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  } else if (method == "PUT") {
    source.data = request.body.data();
    source.fd = request.bodyFd;
    source.size = request.bodyFd >= 0 ? request.bodySize : request.body.size();
    source.rate = tuning_.sendRate.get();
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, readBody);
    curl_easy_setopt(curl, CURLOPT_READDATA, &source);
    curl_easy_setopt(curl, CURLOPT_SEEKFUNCTION, seekBody);
    curl_easy_setopt(curl, CURLOPT_SEEKDATA, &source);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(source.size));
  } else if (method != "GET") {
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method);
  }
  if (request.range) {
    range = std::to_string(request.range->first) + "-" +
            std::to_string(request.range->first + request.range->second - 1);
    curl_easy_setopt(curl, CURLOPT_RANGE, range.c_str());
  }
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);

  CURLcode code = curl_easy_perform(curl);
  curl_slist_free_all(headers);
  curlCode = code;
  if (response.tooLarge) {
    return fail(IO_ERROR, "the answer is larger than the " + std::to_string(response.maxBody) + " bytes it may hold");
  }
  if (code != CURLE_OK) return fail(IO_ERROR, curl_easy_strerror(code));
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
  return response;
}

Result<S3Response> S3Storage::Client::send(const S3Request& request, const std::string& what) {
  const std::string sha256 =
      !request.bodySha256.empty() ? request.bodySha256 : sha256Hex(request.bodyFd >= 0 ? ByteView{} : request.body);
  thread_local std::minstd_rand jitter(static_cast<unsigned>(std::hash<std::thread::id>{}(std::this_thread::get_id())));
  auto backoff = tuning_.firstBackoff;
  EngineError last{IO_ERROR, ""};
  for (unsigned attempt = 1;; ++attempt) {
    void* handle = acquire();
    int curlCode = CURLE_OK;
    auto response = sendOnce(handle, request, sha256, curlCode);
    release(handle);
    bool retry = false;
    if (!response) {
      retry = retryableTransport(curlCode);
      last = {unreachable(curlCode) ? UNREACHABLE : IO_ERROR,
              "cannot reach " + location_.endpoint + " for " + what + ": " + response.error().message};
    } else if (response->status >= 500 || response->status == 429) {
      retry = true;
    } else {
      return response;
    }
    if (!retry || attempt >= tuning_.attempts) {
      if (response) return response;  // the caller turns the 5xx into its error
      last.message += " (" + std::to_string(attempt) + (attempt == 1 ? " try)" : " tries)");
      return std::unexpected(last);
    }
    const auto delay = backoff + std::chrono::milliseconds(jitter() % static_cast<unsigned>(backoff.count() / 4 + 1));
    std::this_thread::sleep_for(delay);
    backoff = std::min(backoff * 2, tuning_.maxBackoff);
  }
}

EngineError S3Storage::Client::errorFor(const S3Response& response, const std::string& what) const {
  std::string_view xml(reinterpret_cast<const char*>(response.body.data()), response.body.size());
  const std::string code = oneLine(xmlText(xml, "Code"));
  const std::string message = oneLine(xmlText(xml, "Message"));
  const std::string where = "bucket \"" + location_.bucket + "\" at " + location_.endpoint;
  if (code == "NoSuchBucket") return {BUCKET_NOT_FOUND, "the " + where + " does not exist"};
  if (response.status == 401 || response.status == 403 || code == "InvalidAccessKeyId" ||
      code == "SignatureDoesNotMatch" || code == "AccessDenied")
    return {AUTH_FAILED, "the " + where + " refused the access key \"" + location_.accessKey +
                             "\" or its secret key" + (code.empty() ? "" : " (" + code + ")")};
  if (response.status == 404) return {NOT_FOUND, what + " does not exist"};
  std::string text = what + ": " + location_.endpoint + " answered " + std::to_string(response.status);
  if (!code.empty()) text += " " + code;
  if (!message.empty()) text += ": " + message;
  if (response.status >= 500 || response.status == 429)
    text += " (" + std::to_string(tuning_.attempts) + (tuning_.attempts == 1 ? " try)" : " tries)");
  return {IO_ERROR, text};
}

}  // namespace zelvora::engine
