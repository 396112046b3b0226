#include "engine/common/sync_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zelvora::engine {

Result<void> syncFolder(const std::filesystem::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail(IO_ERROR, "cannot open folder " + folder.string() + ": " + std::strerror(errno));
  int rc = ::fsync(fd);
  int err = errno;
  ::close(fd);
  if (rc != 0) return fail(IO_ERROR, "cannot sync folder " + folder.string() + ": " + std::strerror(err));
  return {};
}

}  // namespace zelvora::engine
