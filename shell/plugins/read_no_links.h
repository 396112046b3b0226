// Reading a file the permission set has checked, without trusting its path a
// second time: every folder of the path and the file itself are opened one
// after the other with O_NOFOLLOW, so a link put in place after the check (to
// the secrets folder, say) makes the read fail instead of leading elsewhere.
// The type and the size are checked on the one descriptor that is read, and
// no more than the limit is ever read, even from a file that grows meanwhile
// or reports a size smaller than its content.
//
// read_no_links_posix.cpp walks the path with openat; a Windows
// implementation would open each folder with FILE_FLAG_OPEN_REPARSE_POINT and
// refuse reparse points the same way.
//
// Thread safety: a free function; call from any thread.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>

#include "base/error.h"

namespace zelvora::shell {

// The bytes of the regular file at the absolute `path`. Errors: FS_NOT_FOUND
// (missing, or not a regular file: a folder, a FIFO, a device),
// PERMISSION_DENIED (a link anywhere on the path), FS_FILE_TOO_LARGE (more
// than `limit` bytes), FS_READ_FAILED.
std::expected<std::string, base::Error> readFileNoLinks(const std::filesystem::path& path, std::size_t limit);

}  // namespace zelvora::shell
