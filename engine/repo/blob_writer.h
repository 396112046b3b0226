// BlobWriter: stores new blobs into packs for one writing session (one
// snapshot create, or a maintenance rewrite). Each distinct blob is
// compressed where it helps, sealed and appended straight to the open pack's
// temporary file (a pack is never held in memory); a full pack (about
// 16 MiB) goes to the committer thread, which syncs and renames it while the
// workers go on sealing (a few packs may wait: they are already on disk), and
// only then puts its blobs into the in-memory index. finish() commits the
// last pack and then writes one index file for the session; the caller
// writes the snapshot manifest after that.
// A process killed before finish() leaves packs no index names: unused,
// never harmful.
//
// Thread safety: store() may be called from several threads at once;
// finish() once, after every store() returned.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "engine/repo/compression.h"
#include "engine/repo/repository.h"

namespace zelvora::engine {

struct BlobWriterOptions {
  std::size_t packTargetSize = 16 * 1024 * 1024;
  int compressionLevel = DEFAULT_ZSTD_LEVEL;  // zstd level for data blobs
};

class BlobWriter {
 public:
  explicit BlobWriter(Repository& repo, BlobWriterOptions options = {});
  ~BlobWriter();
  BlobWriter(const BlobWriter&) = delete;
  BlobWriter& operator=(const BlobWriter&) = delete;

  // Stores `plaintext` under `id` unless the repository (or this session)
  // already has it. Returns true when it was new.
  Result<bool> store(const ContentId& id, BlobType type, ByteView plaintext);
  // Appends an already sealed blob as it is (maintenance moving live blobs
  // out of a pack), whether or not the index knows the id.
  Result<void> storeSealed(const ContentId& id, BlobType type, ByteView sealed, std::uint32_t rawLength);
  Result<void> finish();

  [[nodiscard]] std::uint64_t newBlobs() const { return newBlobs_; }
  [[nodiscard]] std::uint64_t newBytes() const { return newBytes_; }
  [[nodiscard]] std::uint64_t storedBytes() const { return storedBytes_; }

 private:
  struct OpenPack {
    std::unique_ptr<ObjectWriter> out;
    std::string name;
    std::vector<IndexEntry> entries;
  };
  Result<void> append(const ContentId& id, BlobType type, ByteView sealed, std::uint32_t rawLength);
  // Hands a full pack to the committer; fails once a commit has failed.
  Result<void> writePack(OpenPack pack);
  Result<void> commitPack(OpenPack& pack);
  void committerLoop();
  void stopCommitter();

  Repository& repo_;
  BlobWriterOptions options_;
  std::mutex packMutex_;
  OpenPack open_;
  std::mutex sessionMutex_;
  std::vector<IndexEntry> session_;
  std::atomic<std::uint64_t> newBlobs_{0};
  std::atomic<std::uint64_t> newBytes_{0};
  std::atomic<std::uint64_t> storedBytes_{0};

  std::mutex commitMutex_;
  std::condition_variable commitReady_;
  std::condition_variable commitSpace_;
  std::deque<OpenPack> commitQueue_;
  bool committerStop_ = false;
  std::optional<EngineError> commitError_;
  std::thread committer_;
};

}  // namespace zelvora::engine
