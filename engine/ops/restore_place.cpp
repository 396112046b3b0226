#include "engine/ops/restore_place.h"

#include <fcntl.h>
#include <stdio.h>  // renameat2, RENAME_NOREPLACE
#include <unistd.h>

#include <cerrno>

namespace zelvora::engine {
namespace {

constexpr std::size_t MAX_NAME = 255;

// Cuts at most `bytes` bytes off the end of `text`, never inside a UTF-8
// character.
std::string shortened(std::string text, std::size_t bytes) {
  std::size_t keep = text.size() > bytes ? text.size() - bytes : 0;
  while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) --keep;
  text.resize(keep);
  return text;
}

}  // namespace

std::optional<OnConflict> parseOnConflict(std::string_view text) {
  if (text == "overwrite") return OnConflict::Overwrite;
  if (text == "rename") return OnConflict::Rename;
  if (text == "skip") return OnConflict::Skip;
  return std::nullopt;
}

const char* onConflictName(OnConflict choice) {
  switch (choice) {
    case OnConflict::Overwrite: return "overwrite";
    case OnConflict::Rename: return "rename";
    case OnConflict::Skip: return "skip";
  }
  return "overwrite";
}

std::string keptBothName(const std::string& name, int n, bool isFolder) {
  const std::string words = n <= 1 ? " (geri yüklendi)" : " (geri yüklendi " + std::to_string(n) + ")";
  const auto dot = name.find_last_of('.');
  bool hasExtension = !isFolder && dot != std::string::npos && dot != 0 && dot + 1 < name.size();
  if (hasExtension && name.size() - dot + words.size() >= MAX_NAME) hasExtension = false;
  std::string stem = hasExtension ? name.substr(0, dot) : name;
  const std::string extension = hasExtension ? name.substr(dot) : "";
  const std::size_t total = stem.size() + words.size() + extension.size();
  if (total > MAX_NAME) stem = shortened(std::move(stem), total - MAX_NAME);
  return stem + words + extension;
}

int renameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // File systems without RENAME_NOREPLACE: link() refuses an existing name.
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

}  // namespace zelvora::engine
