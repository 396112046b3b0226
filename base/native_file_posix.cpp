/*
 * Implements NativeFile on POSIX descriptors kept in handle_, where -1 marks a closed or
 * moved-from object. Every open adds O_CLOEXEC, so the descriptors are not inherited by an exec'd
 * child. Reading, writing and syncing refuse a closed object with bad_file_descriptor, while
 * close() on one does nothing, so the destructor and move assignment can call it unconditionally.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "base/native_file.h"

namespace zelvora::base {
namespace {

std::error_code lastError() { return {errno, std::generic_category()}; }

}  // namespace

std::expected<NativeFile, std::error_code> NativeFile::createNew(const std::filesystem::path& path,
                                                                std::filesystem::perms permissions) {
  // O_CREAT with O_EXCL fails with EEXIST when anything is at the path, a link included; the
  // process umask can further narrow the mode.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(permissions));
  if (fd < 0) return std::unexpected(lastError());
  return NativeFile(fd);
}

std::expected<NativeFile, std::error_code> NativeFile::openForReading(const std::filesystem::path& path,
                                                                     bool followLinks) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW));
  if (fd < 0) return std::unexpected(lastError());
  return NativeFile(fd);
}

NativeFile::NativeFile(NativeFile&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

NativeFile& NativeFile::operator=(NativeFile&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

NativeFile::~NativeFile() { close(); }

std::error_code NativeFile::writeAll(std::span<const std::uint8_t> bytes) {
  if (handle_ < 0) return std::make_error_code(std::errc::bad_file_descriptor);
  std::size_t done = 0;
  while (done < bytes.size()) {
    // write may take fewer bytes than asked, so the loop advances by what was written: 10 of 100
    // leaves the next call with the 90 bytes from offset 10.
    const ssize_t n = ::write(static_cast<int>(handle_), bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return lastError();
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

std::expected<std::size_t, std::error_code> NativeFile::readSome(std::span<char> bytes) {
  if (handle_ < 0) return std::unexpected(std::make_error_code(std::errc::bad_file_descriptor));
  for (;;) {
    const ssize_t n = ::read(static_cast<int>(handle_), bytes.data(), bytes.size());
    // Zero means end of file and is passed on; EINTR retries the read.
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return std::unexpected(lastError());
  }
}

std::error_code NativeFile::sync() {
  if (handle_ < 0) return std::make_error_code(std::errc::bad_file_descriptor);
  return ::fsync(static_cast<int>(handle_)) == 0 ? std::error_code() : lastError();
}

std::error_code NativeFile::close() {
  if (handle_ < 0) return {};
  // The handle becomes -1 before the close, so a failing close is not attempted again by the
  // destructor.
  const int fd = static_cast<int>(std::exchange(handle_, -1));
  return ::close(fd) == 0 ? std::error_code() : lastError();
}

std::error_code flushFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return lastError();
  // The fsync result is captured before closing, so close cannot overwrite its errno.
  const std::error_code synced = ::fsync(fd) == 0 ? std::error_code() : lastError();
  ::close(fd);
  return synced;
}

}  // namespace zelvora::base
