#include "engine/repo/object_names.h"

#include <algorithm>

#include "engine/repo/repository.h"

namespace zelvora::engine {
namespace {

constexpr std::size_t NAME_DIGITS = 32;

bool isLowerHex(std::string_view text, std::size_t length) {
  return text.size() == length &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

bool isRepositoryObject(std::string_view name) {
  if (name == FORMAT_FILE) return true;
  const auto slash = name.find('/');
  if (slash == std::string_view::npos) return false;
  const std::string_view folder = name.substr(0, slash);
  const std::string_view rest = name.substr(slash + 1);
  if (folder == "packs") {
    // packs/ab/ab…: the subfolder is the name's first two digits.
    return rest.size() == 3 + NAME_DIGITS && rest[2] == '/' && isLowerHex(rest.substr(3), NAME_DIGITS) &&
           rest.substr(0, 2) == rest.substr(3, 2);
  }
  const bool known = folder == "index" || folder == "snapshots" || folder == MARKS_FOLDER || folder == POLICIES_FOLDER;
  return known && isLowerHex(rest, NAME_DIGITS);
}

}  // namespace zelvora::engine
