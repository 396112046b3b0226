#include "engine/repo/blob_writer.h"

#include "engine/common/fault.h"
#include "engine/common/random.h"
#include "engine/repo/compression.h"

namespace zelvora::engine {

BlobWriter::BlobWriter(Repository& repo, BlobWriterOptions options) : repo_(repo), options_(options) {}

Result<bool> BlobWriter::store(const ContentId& id, BlobType type, ByteView plaintext) {
  if (!repo_.index().claim(id)) return false;
  std::optional<Bytes> compressed;
  if (type == BlobType::Data) compressed = compressIfWorthIt(plaintext, options_.compressionLevel);
  std::uint8_t flag = compressed ? PAYLOAD_ZSTD : PAYLOAD_RAW;
  Bytes sealed;
  sealed.reserve((compressed ? compressed->size() : plaintext.size()) + 1 + SEAL_OVERHEAD);
  repo_.keys().blobCipher.sealInto(sealed, ByteView(&flag, 1), compressed ? ByteView(*compressed) : plaintext,
                                   blobAssociatedData(id, type));
  newBlobs_ += 1;
  newBytes_ += plaintext.size();
  storedBytes_ += sealed.size();

  OpenPack full;
  bool packFull = false;
  {
    std::lock_guard guard(packMutex_);
    if (open_.data.capacity() == 0) open_.data.reserve(options_.packTargetSize + sealed.size() + (8 << 20));
    IndexEntry entry{id, {"", open_.data.size(), static_cast<std::uint32_t>(sealed.size()),
                          static_cast<std::uint32_t>(plaintext.size()), type}};
    open_.data.insert(open_.data.end(), sealed.begin(), sealed.end());
    open_.entries.push_back(std::move(entry));
    if (open_.data.size() >= options_.packTargetSize) {
      full = std::move(open_);
      open_ = OpenPack{};
      packFull = true;
    }
  }
  if (packFull) {
    if (auto r = writePack(std::move(full)); !r) return std::unexpected(r.error());
  }
  return true;
}

Result<void> BlobWriter::writePack(OpenPack pack) {
  std::string id = randomHex(16);
  std::string name = "packs/" + id.substr(0, 2) + "/" + id;
  if (auto r = repo_.storage().put(name, pack.data); !r) return r;
  faultPoint("after-pack");
  for (auto& e : pack.entries) {
    e.location.pack = name;
    repo_.index().add(e);
  }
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
  if (!last.entries.empty()) {
    if (auto r = writePack(std::move(last)); !r) return r;
  }
  faultPoint("before-index");
  std::lock_guard guard(sessionMutex_);
  if (session_.empty()) return {};
  if (auto r = repo_.writeIndexFile(session_); !r) return r;
  faultPoint("after-index");
  session_.clear();
  return {};
}

}  // namespace zelvora::engine
