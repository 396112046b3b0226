#include "engine/storage/lock_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace zelvora::engine {
namespace {

class FlockLock final : public StorageLock {
 public:
  explicit FlockLock(int fd) : fd_(fd) {}
  ~FlockLock() override {
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
  }
  FlockLock(const FlockLock&) = delete;
  FlockLock& operator=(const FlockLock&) = delete;

 private:
  int fd_;
};

std::unexpected<EngineError> lockFailed(const std::filesystem::path& path, int fd, int err) {
  ::close(fd);
  return fail(IO_ERROR, "cannot lock " + path.string() + ": " + std::strerror(err));
}

}  // namespace

Result<std::unique_ptr<StorageLock>> lockFileExclusive(const std::filesystem::path& path,
                                                       const std::function<void()>& onWait) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return fail(IO_ERROR, "cannot open lock file " + path.string() + ": " + std::strerror(errno));
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) return lockFailed(path, fd, errno);
    if (onWait) onWait();
    while (::flock(fd, LOCK_EX) != 0) {
      if (errno != EINTR) return lockFailed(path, fd, errno);
    }
  }
  return std::make_unique<FlockLock>(fd);
}

}  // namespace zelvora::engine
