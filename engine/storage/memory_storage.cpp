#include "engine/storage/memory_storage.h"

#include <chrono>

#include "engine/storage/object_name.h"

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

namespace {

std::int64_t wallNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

class MemoryWriter final : public ObjectWriter {
 public:
  MemoryWriter(MemoryStorage& owner, std::string name) : owner_(owner), name_(std::move(name)) {}
  Result<void> append(ByteView data) override {
    data_.insert(data_.end(), data.begin(), data.end());
    return {};
  }
  Result<void> commit() override { return owner_.put(name_, data_); }
  [[nodiscard]] std::uint64_t size() const override { return data_.size(); }

 private:
  MemoryStorage& owner_;
  std::string name_;
  Bytes data_;
};

}  // namespace

Result<void> MemoryStorage::put(const std::string& name, ByteView data) {
  if (auto ok = checkObjectName(name, "memory"); !ok) return std::unexpected(ok.error());
  std::lock_guard guard(mutex_);
  objects_[name] = Bytes(data.begin(), data.end());
  modified_[name] = wallNs();
  return {};
}

Result<std::unique_ptr<ObjectWriter>> MemoryStorage::openWriter(const std::string& name) {
  if (auto ok = checkObjectName(name, "memory"); !ok) return std::unexpected(ok.error());
  return std::make_unique<MemoryWriter>(*this, name);
}

Result<std::int64_t> MemoryStorage::modifiedNs(const std::string& name) {
  std::lock_guard guard(mutex_);
  auto it = modified_.find(name);
  if (it == modified_.end()) return fail(NOT_FOUND, describe(name) + " does not exist");
  return it->second;
}

void MemoryStorage::setModifiedNs(const std::string& name, std::int64_t ns) {
  std::lock_guard guard(mutex_);
  modified_[name] = ns;
}

Result<Bytes> MemoryStorage::get(const std::string& name) {
  if (auto ok = checkObjectName(name, "memory"); !ok) return std::unexpected(ok.error());
  std::lock_guard guard(mutex_);
  auto it = objects_.find(name);
  if (it == objects_.end()) return fail(NOT_FOUND, describe(name) + " does not exist");
  return it->second;
}

Result<Bytes> MemoryStorage::getRange(const std::string& name, std::uint64_t offset, std::uint64_t length) {
  if (auto ok = checkObjectName(name, "memory"); !ok) return std::unexpected(ok.error());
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
  if (auto ok = checkObjectName(name, "memory"); !ok) return std::unexpected(ok.error());
  std::lock_guard guard(mutex_);
  auto it = objects_.find(name);
  if (it == objects_.end()) return fail(NOT_FOUND, describe(name) + " does not exist");
  return it->second.size();
}

Result<bool> MemoryStorage::exists(const std::string& name) {
  if (auto ok = checkObjectName(name, "memory"); !ok) return std::unexpected(ok.error());
  std::lock_guard guard(mutex_);
  return objects_.contains(name);
}

Result<std::vector<std::string>> MemoryStorage::list(const std::string& folder) {
  if (auto ok = checkObjectName(folder, "memory"); !ok) return std::unexpected(ok.error());
  std::lock_guard guard(mutex_);
  std::vector<std::string> names;
  std::string prefix = folder + "/";
  for (auto it = objects_.lower_bound(prefix); it != objects_.end() && it->first.starts_with(prefix); ++it) {
    auto slash = it->first.find('/', prefix.size());
    std::string name = slash == std::string::npos ? it->first : it->first.substr(0, slash);  // a subfolder
    if (names.empty() || names.back() != name) names.push_back(std::move(name));
  }
  return names;
}

Result<std::vector<Storage::ObjectInfo>> MemoryStorage::listObjects(const std::string& folder) {
  if (auto ok = checkObjectName(folder, "memory"); !ok) return std::unexpected(ok.error());
  std::lock_guard guard(mutex_);
  std::vector<ObjectInfo> out;
  std::string prefix = folder + "/";
  for (auto it = objects_.lower_bound(prefix); it != objects_.end() && it->first.starts_with(prefix); ++it)
    out.push_back({it->first, it->second.size()});
  return out;
}

Result<void> MemoryStorage::remove(const std::string& name) {
  if (auto ok = checkObjectName(name, "memory"); !ok) return std::unexpected(ok.error());
  std::lock_guard guard(mutex_);
  if (objects_.erase(name) == 0) return fail(NOT_FOUND, describe(name) + " does not exist");
  modified_.erase(name);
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
  modified_.try_emplace(name, wallNs());
}

}  // namespace zelvora::engine
