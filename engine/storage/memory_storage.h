// MemoryStorage: a repository held in memory, for tests of the engine's logic
// and of faults (tamper and truncate an object in place). Its lock is a mutex,
// so it excludes writers within one process only.
//
// Thread safety: all methods may be called concurrently.
#pragma once

#include <condition_variable>
#include <map>
#include <mutex>

#include "engine/storage/storage.h"

namespace zelvora::engine {

class MemoryStorage final : public Storage {
 public:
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
  Result<std::size_t> removeLeftovers(std::int64_t) override { return 0; }
  Result<std::unique_ptr<StorageLock>> lockExclusive(const std::function<void()>& onWait) override;
  [[nodiscard]] std::string describe(const std::string& name) const override { return "memory:" + name; }
  Result<bool> isEmpty() override;

  // Direct access for fault tests: replace an object's bytes without the
  // atomicity put() gives, under any name (a hostile medium's listing).
  void overwriteRaw(const std::string& name, Bytes data);
  // Sets an object's modification time, to age it past a grace period.
  void setModifiedNs(const std::string& name, std::int64_t ns);

 private:
  friend class MemoryLock;
  std::mutex mutex_;
  std::map<std::string, Bytes> objects_;
  std::map<std::string, std::int64_t> modified_;
  std::mutex lockMutex_;
  std::condition_variable lockFreed_;
  bool locked_ = false;
};

}  // namespace zelvora::engine
