/*
 * Reads a file the permission set has already checked, refusing any link that has appeared on its
 * path since then. openNoLinks walks the path from "/" one component at a time with openat and
 * O_NOFOLLOW, keeping only the descriptor of the last folder reached. readFileNoLinks then checks
 * the type and size with fstat on the same descriptor and reads it into a buffer that can never
 * grow past one byte beyond the limit. Descriptor closes each folder descriptor as soon as the
 * walk moves past it.
 */
#include "shell/plugins/read_no_links.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "shell/router/command_error.h"

namespace zelvora::shell {

namespace fs = std::filesystem;

namespace {

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  // Swapping hands the previous descriptor to `other`, which closes it when it is destroyed; in
  // the walk below that happens at the end of each loop pass.
  Descriptor& operator=(Descriptor&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  [[nodiscard]] int get() const { return fd_; }
  [[nodiscard]] bool valid() const { return fd_ >= 0; }

 private:
  int fd_;
};

base::Error openFailure() {
  // ENOTDIR comes from a path that runs through a regular file, such as "file.txt/below".
  if (errno == ENOENT || errno == ENOTDIR) return base::Error::local("FS_NOT_FOUND", "no such file");
  // ELOOP: a link where the checked path had none.
  if (errno == ELOOP) return base::Error::local(PERMISSION_DENIED, "the path changed into a link after it was checked");
  return base::Error::local("FS_READ_FAILED", std::string("cannot open the file: ") + std::strerror(errno));
}

// Opens the absolute, canonical `path` for reading, one component at a time,
// following no link. Does not block on a FIFO.
std::expected<Descriptor, base::Error> openNoLinks(const fs::path& path) {
  Descriptor dir(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) return std::unexpected(openFailure());
  std::vector<std::string> parts;
  // For "/a/b/c" this gives "a", "b", "c"; the path "/" gives nothing and is refused as missing.
  for (const auto& part : path.relative_path()) parts.push_back(part.string());
  if (parts.empty()) return fail("FS_NOT_FOUND", "no such file");
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    Descriptor next(::openat(dir.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next.valid()) {
      // A link to a folder gives ENOTDIR here, as a file would: tell them apart.
      struct stat st {};
      // Only a link is turned into ELOOP; a real file in the middle of the path stays ENOTDIR and
      // reads as not found.
      if (errno == ENOTDIR && ::fstatat(dir.get(), parts[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
        errno = ELOOP;
      }
      return std::unexpected(openFailure());
    }
    dir = std::move(next);
  }
  // O_NONBLOCK lets a FIFO open without waiting for a writer; the S_ISREG check in readFileNoLinks
  // then turns it away unread.
  Descriptor file(::openat(dir.get(), parts.back().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!file.valid()) return std::unexpected(openFailure());
  return file;
}

}  // namespace

std::expected<std::string, base::Error> readFileNoLinks(const fs::path& path, std::size_t limit) {
  auto file = openNoLinks(path);
  if (!file) return std::unexpected(file.error());
  struct stat st {};
  if (::fstat(file->get(), &st) != 0) return fail("FS_READ_FAILED", "cannot read the file");
  if (!S_ISREG(st.st_mode)) return fail("FS_NOT_FOUND", "no such file");
  // This rejects files that are already too large before any memory is reserved; files that report
  // a size smaller than their content are caught by the loop.
  if (static_cast<std::uintmax_t>(st.st_size) > limit) {
    return fail("FS_FILE_TOO_LARGE", "the file is too large to read here");
  }
  // One byte past the limit tells a file that grew since fstat from one that
  // fits exactly.
  std::string bytes(static_cast<std::size_t>(st.st_size) + 1, '\0');
  std::size_t done = 0;
  for (;;) {
    if (done == bytes.size()) {
      if (bytes.size() > limit) return fail("FS_FILE_TOO_LARGE", "the file is too large to read here");
      // The buffer doubles but never beyond limit + 1. A /proc file that reports size 0 with limit
      // 16 grows 1, 2, 4, 8, 16, 17; once 17 bytes are read and the buffer is full again, 17 > 16
      // fails the read.
      bytes.resize(std::min(bytes.size() * 2, limit + 1));
    }
    const auto n = ::read(file->get(), bytes.data() + done, bytes.size() - done);
    // A read interrupted by a signal is retried instead of failing.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail("FS_READ_FAILED", std::string("cannot read the file: ") + std::strerror(errno));
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);
  return bytes;
}

}  // namespace zelvora::shell
