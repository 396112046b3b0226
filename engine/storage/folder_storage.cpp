#include "engine/storage/folder_storage.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/atomic_file.h"
#include "engine/common/sync_folder.h"
#include "engine/storage/object_name.h"
#include "engine/storage/lock_file.h"

namespace zelvora::engine {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t MAX_OPEN_FILES = 64;
constexpr std::string_view TEMP_PREFIX = base::ATOMIC_TEMP_PREFIX;
constexpr const char* LOCK_NAME = "lock";

std::string errnoText(int err) { return std::strerror(err); }

// A base::Error of the atomic writer as the engine reports it.
EngineError ioError(const base::Error& error) { return {IO_ERROR, error.message}; }

// A pack written blob by blob into its temporary file.
class FolderWriter final : public ObjectWriter {
 public:
  FolderWriter(FolderStorage& owner, std::string name, base::AtomicFile file)
      : owner_(owner), name_(std::move(name)), file_(std::move(file)) {}

  Result<void> append(ByteView data) override {
    if (auto r = file_.append(data); !r) return std::unexpected(ioError(r.error()));
    return {};
  }
  Result<void> commit() override {
    if (auto r = file_.commit(); !r) return std::unexpected(ioError(r.error()));
    owner_.forgetCached(name_);
    return {};
  }
  [[nodiscard]] std::uint64_t size() const override { return file_.size(); }

 private:
  FolderStorage& owner_;
  std::string name_;
  base::AtomicFile file_;
};


}  // namespace

FolderStorage::FolderStorage(fs::path root) : root_(std::move(root)) {}

FolderStorage::~FolderStorage() {
  for (auto& [name, fd] : fds_) ::close(fd);
}

Result<void> FolderStorage::ensureRoot() {
  std::error_code ec;
  fs::create_directories(root_, ec);
  if (ec) return fail(IO_ERROR, "cannot create folder " + root_.string() + ": " + ec.message());
  return {};
}

std::string FolderStorage::describe(const std::string& name) const { return (root_ / name).string(); }

Result<fs::path> FolderStorage::pathOf(const std::string& name) const {
  if (auto ok = checkObjectName(name, root_.string()); !ok) return std::unexpected(ok.error());
  return root_ / name;
}

Result<fs::path> FolderStorage::prepareFolder(const std::string& name) {
  fs::path folder = (root_ / name).parent_path();
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    fs::create_directories(folder, ec);
    if (ec) return fail(IO_ERROR, "cannot create folder " + folder.string() + ": " + ec.message());
    if (auto r = syncFolder(folder.parent_path()); !r) return std::unexpected(r.error());
  }
  return folder;
}

Result<std::unique_ptr<ObjectWriter>> FolderStorage::openWriter(const std::string& name) {
  auto path = pathOf(name);
  if (!path) return std::unexpected(path.error());
  auto folder = prepareFolder(name);
  if (!folder) return std::unexpected(folder.error());
  auto file = base::AtomicFile::create(*path);
  if (!file) return std::unexpected(ioError(file.error()));
  return std::make_unique<FolderWriter>(*this, name, std::move(*file));
}

Result<void> FolderStorage::put(const std::string& name, ByteView data) {
  auto writer = openWriter(name);
  if (!writer) return std::unexpected(writer.error());
  if (auto r = (*writer)->append(data); !r) return r;
  return (*writer)->commit();
}

void FolderStorage::forgetCached(const std::string& name) {
  // A replaced or removed object must not be read through a descriptor of
  // the old file.
  std::lock_guard guard(fdMutex_);
  if (auto it = fds_.find(name); it != fds_.end()) {
    ::close(it->second);
    fds_.erase(it);
    fdOrder_.remove(name);
  }
}

Result<int> FolderStorage::openCached(const std::string& name) {
  std::lock_guard guard(fdMutex_);
  auto it = fds_.find(name);
  if (it == fds_.end()) {
    auto checked = pathOf(name);
    if (!checked) return std::unexpected(checked.error());
    const fs::path& path = *checked;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      if (errno == ENOENT) return fail(NOT_FOUND, path.string() + " does not exist");
      return fail(IO_ERROR, "cannot open " + path.string() + ": " + errnoText(errno));
    }
    if (fds_.size() >= MAX_OPEN_FILES) {
      const std::string oldest = fdOrder_.front();
      ::close(fds_[oldest]);
      fds_.erase(oldest);
      fdOrder_.pop_front();
    }
    it = fds_.emplace(name, fd).first;
    fdOrder_.push_back(name);
  }
  // The caller reads through its own duplicate, so evicting the cached
  // descriptor meanwhile cannot pull it from under a read.
  int copy = ::dup(it->second);
  if (copy < 0) return fail(IO_ERROR, "cannot open " + describe(name) + ": " + errnoText(errno));
  return copy;
}

Result<Bytes> FolderStorage::get(const std::string& name) {
  auto total = size(name);
  if (!total) return std::unexpected(total.error());
  return getRange(name, 0, *total);
}

Result<Bytes> FolderStorage::getRange(const std::string& name, std::uint64_t offset, std::uint64_t length) {
  auto opened = openCached(name);
  if (!opened) return std::unexpected(opened.error());
  int fd = *opened;
  Bytes out(length);
  std::size_t done = 0;
  std::string error;
  while (done < length) {
    ssize_t n = ::pread(fd, out.data() + done, length - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      error = "cannot read " + describe(name) + ": " + errnoText(errno);
      break;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (!error.empty()) return fail(IO_ERROR, error);
  if (done < length)
    return fail(CORRUPT, describe(name) + " is truncated (ends before byte " + std::to_string(offset + length) + ")");
  return out;
}

Result<std::uint64_t> FolderStorage::size(const std::string& name) {
  struct stat st {};
  auto checked = pathOf(name);
  if (!checked) return std::unexpected(checked.error());
  const fs::path& path = *checked;
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return fail(NOT_FOUND, path.string() + " does not exist");
    return fail(IO_ERROR, "cannot read " + path.string() + ": " + errnoText(errno));
  }
  return static_cast<std::uint64_t>(st.st_size);
}

Result<std::int64_t> FolderStorage::modifiedNs(const std::string& name) {
  struct stat st {};
  auto checked = pathOf(name);
  if (!checked) return std::unexpected(checked.error());
  const fs::path& path = *checked;
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return fail(NOT_FOUND, path.string() + " does not exist");
    return fail(IO_ERROR, "cannot read " + path.string() + ": " + errnoText(errno));
  }
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

Result<bool> FolderStorage::exists(const std::string& name) {
  struct stat st {};
  auto checked = pathOf(name);
  if (!checked) return std::unexpected(checked.error());
  const fs::path& path = *checked;
  if (::stat(path.c_str(), &st) == 0) return true;
  if (errno == ENOENT || errno == ENOTDIR) return false;
  return fail(IO_ERROR, "cannot read " + path.string() + ": " + errnoText(errno));
}

Result<std::vector<std::string>> FolderStorage::list(const std::string& folder) {
  std::vector<std::string> names;
  auto checked = pathOf(folder);
  if (!checked) return std::unexpected(checked.error());
  const fs::path& path = *checked;
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) {
    if (errno == ENOENT) return names;
    return fail(IO_ERROR, "cannot list " + path.string() + ": " + errnoText(errno));
  }
  while (dirent* entry = ::readdir(dir)) {
    std::string_view entryName = entry->d_name;
    if (entryName == "." || entryName == ".." || entryName.starts_with(TEMP_PREFIX)) continue;
    names.push_back(folder + "/" + std::string(entryName));
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

Result<std::vector<Storage::ObjectInfo>> FolderStorage::listObjects(const std::string& folder) {
  std::vector<ObjectInfo> out;
  auto checked = pathOf(folder);
  if (!checked) return std::unexpected(checked.error());
  const fs::path& path = *checked;
  std::error_code ec;
  if (!fs::exists(path, ec)) return out;
  fs::recursive_directory_iterator it(path, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().starts_with(TEMP_PREFIX)) continue;
    std::error_code fileEc;
    if (!it->is_regular_file(fileEc)) continue;
    std::uint64_t size = it->file_size(fileEc);
    if (fileEc) continue;  // removed meanwhile
    out.push_back({fs::relative(it->path(), root_).generic_string(), size});
  }
  if (ec) return fail(IO_ERROR, "cannot list " + path.string() + ": " + ec.message());
  std::sort(out.begin(), out.end(), [](const ObjectInfo& a, const ObjectInfo& b) { return a.name < b.name; });
  return out;
}

Result<void> FolderStorage::remove(const std::string& name) {
  auto checked = pathOf(name);
  if (!checked) return std::unexpected(checked.error());
  const fs::path& path = *checked;
  forgetCached(name);
  if (::unlink(path.c_str()) != 0) {
    if (errno == ENOENT) return fail(NOT_FOUND, path.string() + " does not exist");
    return fail(IO_ERROR, "cannot remove " + path.string() + ": " + errnoText(errno));
  }
  return {};
}

Result<std::size_t> FolderStorage::removeLeftovers(std::int64_t notAfterNs) {
  std::error_code ec;
  std::vector<fs::path> leftovers;
  for (auto it = fs::recursive_directory_iterator(root_, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->path().filename().string().starts_with(TEMP_PREFIX)) continue;
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0) continue;
    std::int64_t modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    if (modified <= notAfterNs) leftovers.push_back(it->path());
  }
  if (ec) return fail(IO_ERROR, "cannot scan " + root_.string() + ": " + ec.message());
  std::size_t removed = 0;
  for (const auto& path : leftovers) removed += fs::remove(path, ec) ? 1 : 0;
  return removed;
}

Result<std::unique_ptr<StorageLock>> FolderStorage::lockExclusive(const std::function<void()>& onWait) {
  return lockFileExclusive(root_ / LOCK_NAME, onWait);
}

Result<bool> FolderStorage::isEmpty() {
  std::error_code ec;
  if (!fs::exists(root_, ec)) return true;
  if (!fs::is_directory(root_, ec)) return false;
  auto it = fs::directory_iterator(root_, ec);
  if (ec) return fail(IO_ERROR, "cannot list " + root_.string() + ": " + ec.message());
  return it == fs::directory_iterator();
}

}  // namespace zelvora::engine
