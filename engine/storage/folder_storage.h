// FolderStorage: a repository in a local folder. Objects are files; put()
// writes "<folder>/.tmp-<random>", fsyncs it, renames it into place and
// fsyncs the folder. The writer lock is an flock() on "<root>/lock", so the
// kernel releases it when the holder dies, even under SIGKILL.
//
// Thread safety: all methods may be called concurrently.
#pragma once

#include <filesystem>
#include <list>
#include <mutex>
#include <unordered_map>

#include "engine/storage/storage.h"

namespace zelvora::engine {

class FolderStorage final : public Storage {
 public:
  explicit FolderStorage(std::filesystem::path root);
  ~FolderStorage() override;
  FolderStorage(const FolderStorage&) = delete;
  FolderStorage& operator=(const FolderStorage&) = delete;

  // Creates the root folder (and missing parents) if needed.
  Result<void> ensureRoot();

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

  [[nodiscard]] const std::filesystem::path& root() const { return root_; }

  // Drops the cached descriptor of a replaced or removed object.
  void forgetCached(const std::string& name);

 private:
  // root_/name, for a name that stays inside root_ (FOREIGN_OBJECT otherwise).
  Result<std::filesystem::path> pathOf(const std::string& name) const;
  // The object's folder, created (and its parent synced) when missing.
  Result<std::filesystem::path> prepareFolder(const std::string& name);
  // Reading packs blob by blob reopens the same files; a small cache of open
  // descriptors saves those opens during restore and verify.
  // Returns a duplicate (caller closes) of a cached descriptor.
  Result<int> openCached(const std::string& name);

  std::filesystem::path root_;
  std::mutex fdMutex_;
  std::unordered_map<std::string, int> fds_;
  std::list<std::string> fdOrder_;
};

}  // namespace zelvora::engine
