// S3Storage: a repository in an S3-compatible bucket (AWS, MinIO, any
// provider that speaks the S3 protocol), under an optional name prefix.
//
// Requests are signed with AWS Signature V4 by libcurl itself
// (CURLOPT_AWS_SIGV4); objects are addressed path-style
// (scheme://HOST[:PORT]/BUCKET/PREFIX+NAME), which every S3-compatible
// service accepts. Each request carries the SHA-256 of its body, so the
// service rejects a body damaged on the way.
//
// How the Storage contract maps onto S3:
//  - put() is one PUT: S3 makes an object visible only once all of it has
//    arrived, so there are no temporary keys; an interrupted upload leaves
//    nothing. openWriter() gathers the object in an unlinked local temporary
//    file (never the whole pack in memory) and PUTs it at commit().
//  - list() is ListObjectsV2 with "/" as delimiter, page after page.
//  - lockExclusive() is an flock() on a local file named after the bucket
//    and prefix, in a folder private to the user ($XDG_RUNTIME_DIR, else the
//    user's cache folder; never the shared temporary folder, where another
//    user could make it first): it orders the writers of this machine; S3
//    has no lock, so writers on different machines are not ordered
//    (maintenance's sweep keeps what such a writer used).
//  - removeLeftovers() has nothing to remove.
//  - A name that could leave the prefix (object_name.h) is refused with
//    FOREIGN_OBJECT, whether a caller passed it or a listing returned it.
//
// Failures: AUTH_FAILED (the key id or the signature was refused),
// BUCKET_NOT_FOUND, UNREACHABLE (no connection, unknown host, TLS failure or
// time-out, after the retries), IO_ERROR (5xx after the retries, other
// refusals), NOT_FOUND and CORRUPT as the contract says. 5xx answers, 429
// and broken connections are retried with exponential back-off.
//
// Thread safety: all methods may be called from several threads at once;
// at most `maxConnections` requests are in flight, the others wait.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "base/secret_bytes.h"
#include "engine/common/send_rate.h"
#include "engine/storage/storage.h"

namespace zelvora::engine {

// The largest object read whole (an index file, 256 MiB at most, with room).
inline constexpr std::uint64_t MAX_WHOLE_OBJECT = 260ull << 20;

struct S3Location {
  std::string endpoint = "s3.amazonaws.com";  // HOST or HOST:PORT, no scheme
  std::string bucket;
  std::string region = "us-east-1";
  std::string prefix;  // put in front of every object name as it is
  std::string accessKey;
  bool disableTls = false;  // http:// instead of https://
};

struct S3Tuning {
  unsigned maxConnections = 8;
  unsigned attempts = 5;                           // tries per request
  std::chrono::milliseconds firstBackoff{300};     // doubled after each failed try
  std::chrono::milliseconds maxBackoff{5000};
  std::chrono::seconds connectTimeout{10};
  std::chrono::seconds stallTimeout{60};  // a transfer slower than 1 KB/s this long is cut
  unsigned listPageSize = 1000;
  // The most an answer other than an object's content may hold (a listing
  // page of 1000 keys is about 300 KB); an object's content may be as large
  // as what was asked for, and a whole object at most MAX_WHOLE_OBJECT.
  std::uint64_t maxReplyBytes = 16ull << 20;
  // Paces the bodies of uploads, piece by piece as libcurl sends them, all
  // requests of the storage together (none: as fast as the link goes).
  std::shared_ptr<SendRate> sendRate;
};

class S3Storage final : public Storage {
 public:
  S3Storage(S3Location location, base::SecretBytes secretKey, S3Tuning tuning = {});
  ~S3Storage() override;
  S3Storage(const S3Storage&) = delete;
  S3Storage& operator=(const S3Storage&) = delete;

  Result<void> put(const std::string& name, ByteView data) override;
  Result<std::unique_ptr<ObjectWriter>> openWriter(const std::string& name) override;
  Result<Bytes> get(const std::string& name) override;
  Result<Bytes> getRange(const std::string& name, std::uint64_t offset, std::uint64_t length) override;
  Result<std::uint64_t> size(const std::string& name) override;
  Result<bool> exists(const std::string& name) override;
  Result<std::int64_t> modifiedNs(const std::string& name) override;
  Result<std::vector<std::string>> list(const std::string& folder) override;
  Result<std::vector<ObjectInfo>> listObjects(const std::string& folder) override;
  Result<void> remove(const std::string& name) override;
  Result<std::size_t> removeLeftovers(std::int64_t notAfterNs = INT64_MAX) override;
  Result<std::unique_ptr<StorageLock>> lockExclusive(const std::function<void()>& onWait) override;
  [[nodiscard]] std::string describe(const std::string& name) const override;
  Result<bool> isEmpty() override;

  // Fails with the error a request to the bucket gives (AUTH_FAILED,
  // BUCKET_NOT_FOUND, UNREACHABLE), so a command can stop before it starts.
  Result<void> checkAccess();

  [[nodiscard]] const S3Location& location() const { return location_; }

  // From now on, what the uploads send is kept at `rate` (see S3Tuning).
  // Call before the storage is used from several threads.
  void paceUploads(std::shared_ptr<SendRate> rate);

  class Client;  // the signed, retried HTTP requests (s3_client.cpp)

 private:
  // The object key of `name`, for a name that stays below the prefix
  // (object_name.h); FOREIGN_OBJECT otherwise.
  Result<std::string> keyOf(const std::string& name) const;
  // Pages through ListObjectsV2 below `keyPrefix` (grouping at "/" when
  // `byFolder`), calling `take` with each full key, its size and whether it
  // is a common prefix (a subfolder). A key outside `keyPrefix` or not a
  // safe name fails the listing with FOREIGN_OBJECT.
  Result<void> listKeys(const std::string& keyPrefix, bool byFolder, const std::string& what,
                        const std::function<void(std::string key, std::uint64_t size, bool isFolder)>& take);

  S3Location location_;
  std::unique_ptr<Client> client_;
};

}  // namespace zelvora::engine
