/*
 * Builds the JSON record of one snapshot entry, with its type name and octal mode text, for the
 * listing commands.
 */
#include "engine/cli/entry_json.h"

#include <fmt/format.h>

#include "engine/repo/snapshot.h"

namespace zelvora::engine::cli {

const char* entryTypeName(EntryType type) {
  switch (type) {
    case EntryType::File: return "file";
    case EntryType::Directory: return "dir";
    case EntryType::Symlink: return "symlink";
  }
  return "file";
}

// Only permission, setuid, setgid and sticky bits are kept; a mode of 0100644 prints as "0644".
std::string modeText(std::uint32_t mode) { return fmt::format("0{:o}", mode & 07777); }

nlohmann::json entryJson(const std::string& path, const TreeEntry& e) {
  nlohmann::json j = {
      {"name", e.name},
      {"path", path},
      {"type", entryTypeName(e.type)},
      {"size", e.size},
      {"mtime", rfc3339(e.mtimeNs)},
      {"mode", modeText(e.mode)},
  };
  if (e.type == EntryType::Symlink) j["target"] = e.target;
  return j;
}

}  // namespace zelvora::engine::cli
