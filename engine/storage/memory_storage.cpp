#include "engine/storage/memory_storage.h"

namespace zelvora::engine {

class MemoryLock final : public StorageLock {
 public:
  explicit MemoryLock(MemoryStorage& owner) : owner_(owner) {}
  ~MemoryLock() override {
    std::lock_guard guard(owner_.lockMutex_);
    owner_.locked_ = false;
    owner_.lockFreed_.notify_all();
  }
  MemoryLock(const MemoryLock&) = delete;
  MemoryLock& operator=(const MemoryLock&) = delete;

 private:
  MemoryStorage& owner_;
};

Result<void> MemoryStorage::put(const std::string& name, ByteView data) {
  std::lock_guard guard(mutex_);
  objects_[name] = Bytes(data.begin(), data.end());
  return {};
}

Result<Bytes> MemoryStorage::get(const std::string& name) {
  std::lock_guard guard(mutex_);
  auto it = objects_.find(name);
  if (it == objects_.end()) return fail(NOT_FOUND, describe(name) + " does not exist");
  return it->second;
}

Result<Bytes> MemoryStorage::getRange(const std::string& name, std::uint64_t offset, std::uint64_t length) {
  std::lock_guard guard(mutex_);
  auto it = objects_.find(name);
  if (it == objects_.end()) return fail(NOT_FOUND, describe(name) + " does not exist");
  const Bytes& data = it->second;
  if (offset > data.size() || length > data.size() - offset)
    return fail(CORRUPT, describe(name) + " is truncated (ends before byte " + std::to_string(offset + length) + ")");
  auto first = data.begin() + static_cast<std::ptrdiff_t>(offset);
  return Bytes(first, first + static_cast<std::ptrdiff_t>(length));
}

Result<std::uint64_t> MemoryStorage::size(const std::string& name) {
  std::lock_guard guard(mutex_);
  auto it = objects_.find(name);
  if (it == objects_.end()) return fail(NOT_FOUND, describe(name) + " does not exist");
  return it->second.size();
}

Result<bool> MemoryStorage::exists(const std::string& name) {
  std::lock_guard guard(mutex_);
  return objects_.contains(name);
}

Result<std::vector<std::string>> MemoryStorage::list(const std::string& folder) {
  std::lock_guard guard(mutex_);
  std::vector<std::string> names;
  std::string prefix = folder + "/";
  for (auto it = objects_.lower_bound(prefix); it != objects_.end() && it->first.starts_with(prefix); ++it) {
    if (it->first.find('/', prefix.size()) == std::string::npos) names.push_back(it->first);
  }
  return names;
}

Result<void> MemoryStorage::remove(const std::string& name) {
  std::lock_guard guard(mutex_);
  if (objects_.erase(name) == 0) return fail(NOT_FOUND, describe(name) + " does not exist");
  return {};
}

Result<std::unique_ptr<StorageLock>> MemoryStorage::lockExclusive(const std::function<void()>& onWait) {
  std::unique_lock guard(lockMutex_);
  if (locked_ && onWait) onWait();
  lockFreed_.wait(guard, [this] { return !locked_; });
  locked_ = true;
  return std::make_unique<MemoryLock>(*this);
}

Result<bool> MemoryStorage::isEmpty() {
  std::lock_guard guard(mutex_);
  return objects_.empty();
}

void MemoryStorage::overwriteRaw(const std::string& name, Bytes data) {
  std::lock_guard guard(mutex_);
  objects_[name] = std::move(data);
}

}  // namespace zelvora::engine
