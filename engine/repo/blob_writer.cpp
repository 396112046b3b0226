#include "engine/repo/blob_writer.h"

#include "engine/common/fault.h"
#include "engine/common/random.h"
#include "engine/repo/compression.h"

namespace zelvora::engine {

BlobWriter::BlobWriter(Repository& repo, BlobWriterOptions options) : repo_(repo), options_(options) {}

Result<bool> BlobWriter::store(const ContentId& id, BlobType type, ByteView plaintext) {
  if (!repo_.index().claim(id)) return false;
  // Each worker keeps its buffers: a fresh few MiB per blob costs page
  // faults once freed memory has gone back to the system.
  thread_local Bytes compressed;
  thread_local Bytes sealed;
  bool packed = type == BlobType::Data && compressIfWorthIt(plaintext, options_.compressionLevel, compressed);
  std::uint8_t flag = packed ? PAYLOAD_ZSTD : PAYLOAD_RAW;
  sealed.clear();
  repo_.keys().blobCipher.sealInto(sealed, ByteView(&flag, 1), packed ? ByteView(compressed) : plaintext,
                                   blobAssociatedData(id, type));
  newBlobs_ += 1;
  newBytes_ += plaintext.size();
  if (auto r = append(id, type, sealed, static_cast<std::uint32_t>(plaintext.size())); !r)
    return std::unexpected(r.error());
  return true;
}

Result<void> BlobWriter::storeSealed(const ContentId& id, BlobType type, ByteView sealed, std::uint32_t rawLength) {
  newBlobs_ += 1;
  newBytes_ += rawLength;
  return append(id, type, sealed, rawLength);
}

Result<void> BlobWriter::append(const ContentId& id, BlobType type, ByteView sealed, std::uint32_t rawLength) {
  storedBytes_ += sealed.size();
  OpenPack full;
  bool packFull = false;
  {
    std::lock_guard guard(packMutex_);
    if (!open_.out) {
      std::string hex = randomHex(16);
      std::string name = "packs/" + hex.substr(0, 2) + "/" + hex;
      auto out = repo_.storage().openWriter(name);
      if (!out) return std::unexpected(out.error());
      open_.out = std::move(*out);
      open_.name = name;
    }
    IndexEntry entry{id, {open_.name, open_.out->size(), static_cast<std::uint32_t>(sealed.size()), rawLength, type}};
    if (auto r = open_.out->append(sealed); !r) return r;
    open_.entries.push_back(std::move(entry));
    if (open_.out->size() >= options_.packTargetSize) {
      full = std::move(open_);
      open_ = OpenPack{};
      packFull = true;
    }
  }
  if (packFull) return writePack(std::move(full));
  return {};
}

namespace {
// Full packs waiting for their sync; they are files already, not memory.
constexpr std::size_t COMMIT_QUEUE = 4;
}  // namespace

BlobWriter::~BlobWriter() { stopCommitter(); }

Result<void> BlobWriter::writePack(OpenPack pack) {
  std::unique_lock guard(commitMutex_);
  commitSpace_.wait(guard, [this] { return commitQueue_.size() < COMMIT_QUEUE || commitError_; });
  if (commitError_) return std::unexpected(*commitError_);
  commitQueue_.push_back(std::move(pack));
  if (!committer_.joinable()) committer_ = std::thread([this] { committerLoop(); });
  commitReady_.notify_one();
  return {};
}

void BlobWriter::committerLoop() {
  for (;;) {
    std::unique_lock guard(commitMutex_);
    commitReady_.wait(guard, [this] { return !commitQueue_.empty() || committerStop_; });
    if (commitQueue_.empty()) return;
    OpenPack pack = std::move(commitQueue_.front());
    commitQueue_.pop_front();
    bool skip = commitError_.has_value();
    guard.unlock();
    auto r = skip ? Result<void>{} : commitPack(pack);
    guard.lock();
    if (!r && !commitError_) commitError_ = r.error();
    commitSpace_.notify_all();
  }
}

void BlobWriter::stopCommitter() {
  {
    std::lock_guard guard(commitMutex_);
    committerStop_ = true;
    commitReady_.notify_all();
  }
  if (committer_.joinable()) committer_.join();
}

Result<void> BlobWriter::commitPack(OpenPack& pack) {
  if (auto r = pack.out->commit(); !r) return r;
  faultPoint("after-pack");
  for (const auto& e : pack.entries) repo_.index().add(e);
  std::lock_guard guard(sessionMutex_);
  session_.insert(session_.end(), pack.entries.begin(), pack.entries.end());
  return {};
}

Result<void> BlobWriter::finish() {
  OpenPack last;
  {
    std::lock_guard guard(packMutex_);
    last = std::move(open_);
    open_ = OpenPack{};
  }
  if (last.out) {
    if (auto r = writePack(std::move(last)); !r) return r;
  }
  stopCommitter();
  if (commitError_) return std::unexpected(*commitError_);
  faultPoint("before-index");
  std::lock_guard guard(sessionMutex_);
  if (session_.empty()) return {};
  if (auto r = repo_.writeIndexFile(session_); !r) return r;
  faultPoint("after-index");
  session_.clear();
  return {};
}

}  // namespace zelvora::engine
