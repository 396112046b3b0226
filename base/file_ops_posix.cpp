/*
 * Implements file_ops.h with POSIX calls, turning errno into generic_category error codes through
 * lastError() so callers compare results with std::errc. The rename and the exchange use the
 * renameat2 flags, and they treat EINVAL or ENOSYS as a file system that lacks the flag.
 * renameNoReplace then falls back to a check followed by rename(), while exchangePaths reports
 * operation_not_supported.
 */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/file_ops.h"

namespace zelvora::base {
namespace {

namespace fs = std::filesystem;

// Call this straight after the failing call, before anything else can overwrite errno.
std::error_code lastError() { return {errno, std::generic_category()}; }

}  // namespace

std::error_code createPrivateFolder(const fs::path& path) {
  return ::mkdir(path.c_str(), 0700) == 0 ? std::error_code() : lastError();
}

std::expected<fs::path, std::error_code> createPrivateTempFolder(const fs::path& parent, std::string_view prefix) {
  std::string pattern = (parent / (std::string(prefix) + "XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) return std::unexpected(lastError());  // mkdtemp creates it 0700
  return fs::path(pattern);
}

std::error_code renameNoReplace(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  // EINVAL or ENOSYS means the flag or the call is not supported; any other errno, such as EEXIST
  // when the target exists, is the real result and is returned as is.
  if (errno != EINVAL && errno != ENOSYS) return lastError();
  // A file system without the flag: check, then rename (a race here could
  // only replace an entry that appeared within microseconds).
  std::error_code ec;
  // symlink_status is used so that a dangling link at `to` still counts as something there.
  if (fs::symlink_status(to, ec).type() != fs::file_type::not_found) return std::make_error_code(std::errc::file_exists);
  return ::rename(from.c_str(), to.c_str()) == 0 ? std::error_code() : lastError();
}

bool canRead(const fs::path& path) { return ::access(path.c_str(), R_OK) == 0; }

// Signed updates: the program folder's switch.
std::error_code exchangePaths(const fs::path& a, const fs::path& b) {
  if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) return {};
  if (errno == EINVAL || errno == ENOSYS) return std::make_error_code(std::errc::operation_not_supported);
  return lastError();
}

bool canChange(const fs::path& folder) { return ::access(folder.c_str(), W_OK | X_OK) == 0; }

}  // namespace zelvora::base
