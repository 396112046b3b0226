// The HTTP side of S3Storage: one signed request at a time per libcurl
// handle, a bounded pool of handles (kept so connections are reused), the
// retries, and the reading of S3's XML answers.
//
// Thread safety: send() may be called from any thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/s3_storage.h"

namespace zelvora::engine {

struct S3Request {
  const char* method = "GET";  // GET, HEAD, PUT, DELETE
  std::string key;             // full object key; empty for the bucket itself
  // Already in canonical form: parameters sorted by name, names and values
  // encoded with s3Encode(); libcurl signs it as it stands.
  std::string query;
  ByteView body;     // PUT from memory
  int bodyFd = -1;   // or PUT from this file, `bodySize` bytes from offset 0
  std::uint64_t bodySize = 0;
  std::string bodySha256;  // hex; computed from `body` when empty
  std::optional<std::pair<std::uint64_t, std::uint64_t>> range;  // offset, length
  // The most the answer's body may hold; 0: S3Tuning::maxReplyBytes. A
  // provider that sends more is cut off (IO_ERROR), never held in memory.
  std::uint64_t maxReply = 0;
};

struct S3Response {
  long status = 0;
  Bytes body;
  std::uint64_t maxBody = 0;  // the request's limit
  bool tooLarge = false;      // the body went past it
  std::string lastModified;  // the header's text
  std::optional<std::uint64_t> contentLength;
};

// RFC 3986 percent-encoding as SigV4 wants it: A-Z a-z 0-9 - _ . ~ stay,
// everything else becomes %XX (upper case); "/" stays when `keepSlash`.
std::string s3Encode(std::string_view text, bool keepSlash);

// The text of the first <tag>…</tag> in an XML answer, entities decoded;
// empty when absent. `from` is where to start looking; `end` receives the
// position after the closing tag.
std::string xmlText(std::string_view xml, std::string_view tag, std::size_t from = 0, std::size_t* end = nullptr);

std::string sha256Hex(ByteView data);

class S3Storage::Client {
 public:
  Client(const S3Location& location, base::SecretBytes secretKey, const S3Tuning& tuning);
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Sends the request, retrying 5xx, 429 and broken connections. Returns the
  // final answer whatever its status (the caller decides what a 404 means),
  // or UNREACHABLE / IO_ERROR when no answer came. `what` names the object
  // in messages.
  Result<S3Response> send(const S3Request& request, const std::string& what);

  // The error for an answer that is not a success: AUTH_FAILED,
  // BUCKET_NOT_FOUND, NOT_FOUND (404), or IO_ERROR with the service's code
  // and message.
  [[nodiscard]] EngineError errorFor(const S3Response& response, const std::string& what) const;

  [[nodiscard]] const S3Tuning& tuning() const { return tuning_; }
  void paceUploads(std::shared_ptr<SendRate> rate) { tuning_.sendRate = std::move(rate); }

 private:
  void* acquire();
  void release(void* handle);
  [[nodiscard]] long lowSpeedLimit() const;  // bytes per second (CURLOPT_LOW_SPEED_LIMIT)
  Result<S3Response> sendOnce(void* handle, const S3Request& request, const std::string& sha256, int& curlCode);

  S3Location location_;
  base::SecretBytes secret_;  // NUL-terminated for libcurl
  S3Tuning tuning_;
  std::string baseUrl_;  // scheme://endpoint/bucket
  std::string sigv4_;    // "aws:amz:<region>:s3"

  std::mutex mutex_;
  std::condition_variable freed_;
  std::vector<void*> idle_;
  unsigned created_ = 0;
};

}  // namespace zelvora::engine
