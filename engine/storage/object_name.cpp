#include "engine/storage/object_name.h"

#include <cstdio>

namespace zelvora::engine {
namespace {

bool allowedChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
         c == '-';
}

}  // namespace

bool isSafeObjectName(std::string_view name) {
  if (name.empty()) return false;
  std::size_t start = 0;
  while (start <= name.size()) {
    const std::size_t slash = name.find('/', start);
    const std::string_view part = name.substr(start, slash == std::string_view::npos ? std::string_view::npos
                                                                                      : slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    for (char c : part) {
      if (!allowedChar(c)) return false;
    }
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return true;
}

std::string printableName(std::string_view name) {
  constexpr std::size_t LONGEST = 200;
  std::string out;
  for (char c : name.substr(0, LONGEST)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7f || c == '\\' || c == '"') {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  if (name.size() > LONGEST) out += "...";
  return out;
}

Result<void> checkObjectName(std::string_view name, const std::string& where) {
  if (isSafeObjectName(name)) return {};
  return fail(FOREIGN_OBJECT, "\"" + printableName(name) + "\" in " + where +
                                  " is not a name of this repository; nothing was read or written under it");
}

}  // namespace zelvora::engine
