#include "base/atomic_file.h"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "base/secret_bytes.h"

namespace zelvora::base {
namespace {

namespace fs = std::filesystem;

std::unexpected<Error> writeFailed(std::string_view step, const fs::path& path, int err) {
  return fail(Error::local(FILE_WRITE_FAILED,
                           "cannot " + std::string(step) + " " + path.string() + ": " + std::strerror(err),
                           {{"path", path.string()}, {"step", step}}));
}

std::string randomHex() {
  ensureSodium();
  unsigned char bytes[8];
  randombytes_buf(bytes, sizeof bytes);
  char hex[2 * sizeof bytes + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  return hex;
}

}  // namespace

Result<AtomicFile> AtomicFile::create(fs::path target, mode_t mode) {
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  fs::path temp = folder / (std::string(ATOMIC_TEMP_PREFIX) + randomHex());
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return writeFailed("create", temp, errno);
  return AtomicFile(std::move(target), std::move(temp), fd);
}

AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : target_(std::move(other.target_)),
      temp_(std::move(other.temp_)),
      fd_(std::exchange(other.fd_, -1)),
      size_(other.size_),
      committed_(std::exchange(other.committed_, true)) {}

AtomicFile& AtomicFile::operator=(AtomicFile&& other) noexcept {
  if (this != &other) {
    discard();
    target_ = std::move(other.target_);
    temp_ = std::move(other.temp_);
    fd_ = std::exchange(other.fd_, -1);
    size_ = other.size_;
    committed_ = std::exchange(other.committed_, true);
  }
  return *this;
}

AtomicFile::~AtomicFile() { discard(); }

void AtomicFile::discard() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!committed_) ::unlink(temp_.c_str());
  committed_ = true;
}

Result<void> AtomicFile::append(std::span<const std::uint8_t> bytes) {
  if (fd_ < 0) return writeFailed("write", temp_, EBADF);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return writeFailed("write", temp_, errno);
    }
    done += static_cast<std::size_t>(n);
  }
  size_ += bytes.size();
  return {};
}

Result<void> AtomicFile::append(std::string_view text) {
  return append(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

Result<void> AtomicFile::commit() {
  if (fd_ < 0) return writeFailed("commit", temp_, EBADF);
  const int synced = ::fsync(fd_);
  const int syncErr = errno;
  const int closed = ::close(fd_);
  const int closeErr = errno;
  fd_ = -1;
  if (synced != 0 || closed != 0) {
    discard();
    return writeFailed("flush", temp_, synced != 0 ? syncErr : closeErr);
  }
  if (::rename(temp_.c_str(), target_.c_str()) != 0) {
    const int err = errno;
    discard();
    return writeFailed("replace", target_, err);
  }
  committed_ = true;
  return syncFolder(target_.has_parent_path() ? target_.parent_path() : fs::path("."));
}

Result<void> writeFileAtomically(const fs::path& target, std::string_view data, mode_t mode) {
  auto file = AtomicFile::create(target, mode);
  if (!file) return std::unexpected(file.error());
  if (auto written = file->append(data); !written) return written;
  return file->commit();
}

Result<void> syncFolder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return writeFailed("open folder", folder, errno);
  const int rc = ::fsync(fd);
  const int err = errno;
  ::close(fd);
  if (rc != 0) return writeFailed("flush folder", folder, err);
  return {};
}

}  // namespace zelvora::base
