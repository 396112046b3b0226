#include "core/flows/flow_state.h"

namespace zelvora::flows {

std::size_t utf16Length(std::string_view utf8) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    std::size_t len = 1;
    if (c >= 0xF0) {
      len = 4;
    } else if (c >= 0xE0) {
      len = 3;
    } else if (c >= 0xC0) {
      len = 2;
    }
    // A code point beyond the basic plane takes a surrogate pair.
    units += len == 4 ? 2 : 1;
    i += len;
  }
  return units;
}

}  // namespace zelvora::flows
