#include "engine/storage/s3_storage.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>

#include "engine/storage/s3_client.h"
#include "engine/storage/s3_listing.h"
#include "engine/storage/lock_file.h"
#include "engine/storage/object_name.h"

namespace zelvora::engine {
namespace {
namespace fs = std::filesystem;

std::string errnoText(int err) { return std::strerror(err); }

bool success(const S3Response& r) { return r.status >= 200 && r.status < 300; }

std::string_view textOf(const Bytes& body) {
  return {reinterpret_cast<const char*>(body.data()), body.size()};
}

// "Thu, 17 Dec 2026 03:13:28 GMT" → ns since the epoch.
std::optional<std::int64_t> parseHttpDate(const std::string& text) {
  static constexpr const char* MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char month[4] = {};
  std::tm tm{};
  if (std::sscanf(text.c_str(), "%*3s, %d %3s %d %d:%d:%d", &tm.tm_mday, month, &tm.tm_year, &tm.tm_hour, &tm.tm_min,
                  &tm.tm_sec) != 6)
    return std::nullopt;
  auto it = std::find_if(std::begin(MONTHS), std::end(MONTHS), [&](const char* m) { return std::strcmp(m, month) == 0; });
  if (it == std::end(MONTHS)) return std::nullopt;
  tm.tm_mon = static_cast<int>(it - std::begin(MONTHS));
  tm.tm_year -= 1900;
  return static_cast<std::int64_t>(::timegm(&tm)) * 1'000'000'000;
}

// "zelvora-engine-<uid>" in $XDG_RUNTIME_DIR, else in the user's cache folder
// ($XDG_CACHE_HOME or ~/.cache): made 0700 when missing, and used only while
// it is a real folder of this user that nobody else may enter.
Result<fs::path> privateLockFolder() {
  const auto absolute = [](const char* name) -> fs::path {
    const char* value = std::getenv(name);
    return value != nullptr && *value == '/' ? fs::path(value) : fs::path();
  };
  fs::path base = absolute("XDG_RUNTIME_DIR");
  if (base.empty()) base = absolute("XDG_CACHE_HOME");
  if (base.empty() && !absolute("HOME").empty()) base = absolute("HOME") / ".cache";
  if (base.empty()) return fail(IO_ERROR, "no folder of the user's own for the writers' lock (HOME is not set)");
  std::error_code ec;
  fs::create_directories(base, ec);
  const fs::path dir = base / ("zelvora-engine-" + std::to_string(::geteuid()));
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    return fail(IO_ERROR, "cannot create " + dir.string() + ": " + errnoText(errno));
  }
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
    return fail(IO_ERROR, dir.string() + " is not a folder of this user; the writers' lock is not taken there");
  }
  if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) {
    return fail(IO_ERROR, "cannot make " + dir.string() + " private: " + errnoText(errno));
  }
  return dir;
}

// The pack being filled: an unlinked temporary file, hashed as it grows.
class S3ObjectWriter final : public ObjectWriter {
 public:
  S3ObjectWriter(S3Storage::Client& client, std::string key, std::string what, int fd)
      : client_(client), key_(std::move(key)), what_(std::move(what)), fd_(fd), hash_(EVP_MD_CTX_new()) {
    EVP_DigestInit_ex(hash_, EVP_sha256(), nullptr);
  }
  ~S3ObjectWriter() override {
    ::close(fd_);
    EVP_MD_CTX_free(hash_);
  }
  S3ObjectWriter(const S3ObjectWriter&) = delete;
  S3ObjectWriter& operator=(const S3ObjectWriter&) = delete;

  Result<void> append(ByteView data) override {
    if (committed_) return fail(IO_ERROR, what_ + " was already committed");
    std::size_t done = 0;
    while (done < data.size()) {
      ssize_t n = ::write(fd_, data.data() + done, data.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return fail(IO_ERROR, "cannot buffer " + what_ + " for upload: " + errnoText(errno));
      done += static_cast<std::size_t>(n);
    }
    EVP_DigestUpdate(hash_, data.data(), data.size());
    size_ += data.size();
    return {};
  }

  Result<void> commit() override {
    if (committed_) return {};
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(hash_, digest, &length);
    static constexpr char HEX[] = "0123456789abcdef";
    S3Request request;
    request.method = "PUT";
    request.key = key_;
    request.bodyFd = fd_;
    request.bodySize = size_;
    for (unsigned i = 0; i < length; ++i) {
      request.bodySha256 += HEX[digest[i] >> 4];
      request.bodySha256 += HEX[digest[i] & 15];
    }
    auto r = client_.send(request, what_);
    if (!r) return std::unexpected(r.error());
    if (!success(*r)) return std::unexpected(client_.errorFor(*r, what_));
    committed_ = true;
    return {};
  }

  [[nodiscard]] std::uint64_t size() const override { return size_; }

 private:
  S3Storage::Client& client_;
  std::string key_;
  std::string what_;
  int fd_;
  EVP_MD_CTX* hash_;
  std::uint64_t size_ = 0;
  bool committed_ = false;
};


}  // namespace

S3Storage::S3Storage(S3Location location, base::SecretBytes secretKey, S3Tuning tuning)
    : location_(std::move(location)),
      client_(std::make_unique<Client>(location_, std::move(secretKey), tuning)) {}

S3Storage::~S3Storage() = default;

void S3Storage::paceUploads(std::shared_ptr<SendRate> rate) { client_->paceUploads(std::move(rate)); }

std::string S3Storage::describe(const std::string& name) const {
  return "s3://" + location_.bucket + "/" + location_.prefix + name;
}

Result<std::string> S3Storage::keyOf(const std::string& name) const {
  // libcurl resolves "." and ".." in a URL's path, so an unchecked name could
  // address another key or bucket.
  if (auto ok = checkObjectName(name, describe("")); !ok) return std::unexpected(ok.error());
  return location_.prefix + name;
}

Result<void> S3Storage::put(const std::string& name, ByteView data) {
  auto key = keyOf(name);
  if (!key) return std::unexpected(key.error());
  S3Request request;
  request.method = "PUT";
  request.key = std::move(*key);
  request.body = data;
  auto r = client_->send(request, describe(name));
  if (!r) return std::unexpected(r.error());
  if (!success(*r)) return std::unexpected(client_->errorFor(*r, describe(name)));
  return {};
}

Result<std::unique_ptr<ObjectWriter>> S3Storage::openWriter(const std::string& name) {
  auto key = keyOf(name);
  if (!key) return std::unexpected(key.error());
  const fs::path dir = fs::temp_directory_path();
  int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) {
    // File systems without O_TMPFILE: a named file, unlinked at once.
    std::string path = (dir / "zelvora-upload-XXXXXX").string();
    fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0) return fail(IO_ERROR, "cannot create a temporary file in " + dir.string() + ": " + errnoText(errno));
    ::unlink(path.c_str());
  }
  return std::make_unique<S3ObjectWriter>(*client_, std::move(*key), describe(name), fd);
}

Result<Bytes> S3Storage::get(const std::string& name) {
  auto key = keyOf(name);
  if (!key) return std::unexpected(key.error());
  S3Request request;
  request.key = std::move(*key);
  request.maxReply = MAX_WHOLE_OBJECT;
  auto r = client_->send(request, describe(name));
  if (!r) return std::unexpected(r.error());
  if (!success(*r)) return std::unexpected(client_->errorFor(*r, describe(name)));
  if (r->contentLength && *r->contentLength != r->body.size())
    return fail(CORRUPT, describe(name) + " arrived cut short");
  return std::move(r->body);
}

Result<Bytes> S3Storage::getRange(const std::string& name, std::uint64_t offset, std::uint64_t length) {
  if (length == 0) {
    auto n = size(name);
    if (!n) return std::unexpected(n.error());
    if (offset > *n) return fail(CORRUPT, describe(name) + " is truncated");
    return Bytes{};
  }
  auto key = keyOf(name);
  if (!key) return std::unexpected(key.error());
  S3Request request;
  request.key = std::move(*key);
  request.range = {offset, length};
  // A provider that ignores the range sends the object from its start.
  request.maxReply = offset + length + client_->tuning().maxReplyBytes;
  auto r = client_->send(request, describe(name));
  if (!r) return std::unexpected(r.error());
  if (r->status == 416)
    return fail(CORRUPT, describe(name) + " is truncated: it ends before byte " + std::to_string(offset + length));
  if (!success(*r)) return std::unexpected(client_->errorFor(*r, describe(name)));
  Bytes data = std::move(r->body);
  if (r->status == 200) {
    // A service that ignores ranges sends the whole object.
    if (data.size() < offset) data.clear();
    else data.erase(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(offset));
  }
  if (data.size() < length)
    return fail(CORRUPT, describe(name) + " is truncated: it ends before byte " + std::to_string(offset + length));
  data.resize(length);
  return data;
}

Result<std::uint64_t> S3Storage::size(const std::string& name) {
  auto key = keyOf(name);
  if (!key) return std::unexpected(key.error());
  S3Request request;
  request.method = "HEAD";
  request.key = std::move(*key);
  auto r = client_->send(request, describe(name));
  if (!r) return std::unexpected(r.error());
  if (!success(*r)) return std::unexpected(client_->errorFor(*r, describe(name)));
  if (!r->contentLength) return fail(IO_ERROR, location_.endpoint + " gave no length for " + describe(name));
  return *r->contentLength;
}

Result<bool> S3Storage::exists(const std::string& name) {
  auto key = keyOf(name);
  if (!key) return std::unexpected(key.error());
  S3Request request;
  request.method = "HEAD";
  request.key = std::move(*key);
  auto r = client_->send(request, describe(name));
  if (!r) return std::unexpected(r.error());
  if (r->status == 404) return false;
  if (!success(*r)) return std::unexpected(client_->errorFor(*r, describe(name)));
  return true;
}

Result<std::int64_t> S3Storage::modifiedNs(const std::string& name) {
  auto key = keyOf(name);
  if (!key) return std::unexpected(key.error());
  S3Request request;
  request.method = "HEAD";
  request.key = std::move(*key);
  auto r = client_->send(request, describe(name));
  if (!r) return std::unexpected(r.error());
  if (!success(*r)) return std::unexpected(client_->errorFor(*r, describe(name)));
  auto ns = parseHttpDate(r->lastModified);
  if (!ns) return fail(IO_ERROR, location_.endpoint + " gave no readable time for " + describe(name));
  return *ns;
}

Result<void> S3Storage::listKeys(const std::string& keyPrefix, bool byFolder, const std::string& what,
                                 const std::function<void(std::string key, std::uint64_t size, bool isFolder)>& take) {
  const unsigned pageSize = std::max(1u, client_->tuning().listPageSize);
  std::string token;
  for (;;) {
    // Parameters in canonical (sorted) order: libcurl signs the query
    // exactly as given.
    S3Request request;
    if (!token.empty()) request.query = "continuation-token=" + s3Encode(token, false) + "&";
    if (byFolder) request.query += "delimiter=%2F&";
    request.query += "list-type=2&max-keys=" + std::to_string(pageSize) + "&prefix=" + s3Encode(keyPrefix, false);
    auto r = client_->send(request, what);
    if (!r) return std::unexpected(r.error());
    if (!success(*r)) return std::unexpected(client_->errorFor(*r, what));
    const S3ListPage page = parseListPage(textOf(r->body));
    // Every key must be one the request asked for and a name this storage
    // would itself use: a listing is the provider's word, not ours.
    const auto admit = [&](std::string key, std::uint64_t size, bool isFolder) -> Result<void> {
      if (!key.starts_with(keyPrefix))
        return fail(FOREIGN_OBJECT, location_.endpoint + " listed \"" + printableName(key) + "\" for " + what +
                                        ", which was not asked for; nothing was read or written under it");
      std::string_view name(key);
      name.remove_prefix(location_.prefix.size());
      if (name.ends_with('/')) name.remove_suffix(1);
      if (auto ok = checkObjectName(name, what); !ok) return ok;
      take(std::move(key), size, isFolder);
      return {};
    };
    for (const auto& object : page.objects) {
      if (auto ok = admit(object.key, object.size, false); !ok) return ok;
    }
    for (const auto& prefix : page.prefixes) {
      if (auto ok = admit(prefix, 0, true); !ok) return ok;
    }
    if (!page.truncated) return {};
    token = page.continuationToken;
    if (token.empty()) return fail(IO_ERROR, location_.endpoint + " cut a listing short without a continuation");
  }
}

Result<std::vector<std::string>> S3Storage::list(const std::string& folder) {
  if (auto ok = checkObjectName(folder, describe("")); !ok) return std::unexpected(ok.error());
  std::vector<std::string> names;
  auto listed = listKeys(location_.prefix + folder + "/", true, describe(folder + "/"),
                         [&](std::string key, std::uint64_t, bool isFolder) {
                           if (!key.starts_with(location_.prefix)) return;
                           key.erase(0, location_.prefix.size());
                           if (isFolder && key.ends_with('/')) key.pop_back();
                           if (key.size() <= folder.size() + 1) return;  // the folder's own marker
                           names.push_back(std::move(key));
                         });
  if (!listed) return std::unexpected(listed.error());
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

Result<std::vector<Storage::ObjectInfo>> S3Storage::listObjects(const std::string& folder) {
  if (auto ok = checkObjectName(folder, describe("")); !ok) return std::unexpected(ok.error());
  std::vector<ObjectInfo> out;
  auto listed = listKeys(location_.prefix + folder + "/", false, describe(folder + "/"),
                         [&](std::string key, std::uint64_t size, bool) {
                           if (!key.starts_with(location_.prefix) || key.ends_with('/')) return;
                           out.push_back({key.substr(location_.prefix.size()), size});
                         });
  if (!listed) return std::unexpected(listed.error());
  std::sort(out.begin(), out.end(), [](const ObjectInfo& a, const ObjectInfo& b) { return a.name < b.name; });
  return out;
}

Result<void> S3Storage::remove(const std::string& name) {
  // S3 answers a DELETE of a missing object with success; the contract
  // wants NOT_FOUND, so look first.
  auto there = exists(name);
  if (!there) return std::unexpected(there.error());
  if (!*there) return fail(NOT_FOUND, describe(name) + " does not exist");
  auto key = keyOf(name);
  if (!key) return std::unexpected(key.error());
  S3Request request;
  request.method = "DELETE";
  request.key = std::move(*key);
  auto r = client_->send(request, describe(name));
  if (!r) return std::unexpected(r.error());
  if (!success(*r) && r->status != 404) return std::unexpected(client_->errorFor(*r, describe(name)));
  return {};
}

Result<std::size_t> S3Storage::removeLeftovers(std::int64_t) {
  return 0;  // uploads are single PUTs: nothing half-written is ever stored
}

Result<std::unique_ptr<StorageLock>> S3Storage::lockExclusive(const std::function<void()>& onWait) {
  // One lock file per bucket and prefix in a folder of the user's own.
  auto dir = privateLockFolder();
  if (!dir) return std::unexpected(dir.error());
  const std::string id = location_.endpoint + "/" + location_.bucket + "/" + location_.prefix;
  const std::string digest =
      sha256Hex(ByteView(reinterpret_cast<const std::uint8_t*>(id.data()), id.size())).substr(0, 32);
  const fs::path path = *dir / ("s3-" + digest + ".lock");
  return lockFileExclusive(path, onWait);
}

Result<bool> S3Storage::isEmpty() {
  S3Request request;
  request.query = "list-type=2&max-keys=1";
  if (!location_.prefix.empty()) request.query += "&prefix=" + s3Encode(location_.prefix, false);
  auto r = client_->send(request, describe(""));
  if (!r) return std::unexpected(r.error());
  if (!success(*r)) return std::unexpected(client_->errorFor(*r, describe("")));
  return textOf(r->body).find("<Contents>") == std::string_view::npos;
}

Result<void> S3Storage::checkAccess() {
  auto empty = isEmpty();
  if (!empty) return std::unexpected(empty.error());
  return {};
}

}  // namespace zelvora::engine
