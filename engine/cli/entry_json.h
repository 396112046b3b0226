// The JSON record of one snapshot entry, shared by ls, find and diff so the
// client reads one shape:
//   {"name", "path", "type": "file"|"dir"|"symlink", "size", "mtime", "mode", "target"}
// "size" is a file's length or, for a folder, the total size of the files
// below it; "mtime" is RFC 3339 UTC with nanoseconds; "mode" the permission
// bits in octal text ("0644"); "target" only for a link.
//
// Pure functions; any thread.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

#include "engine/repo/tree.h"

namespace zelvora::engine::cli {

const char* entryTypeName(EntryType type);
std::string modeText(std::uint32_t mode);
nlohmann::json entryJson(const std::string& path, const TreeEntry& e);

}  // namespace zelvora::engine::cli
