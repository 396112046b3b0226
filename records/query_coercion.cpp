/*
 * Wraps schemas so query text is converted before the check. Whole-number text becomes an integer,
 * and exactly "true" or "false" becomes a boolean. Any other value passes through unchanged, so
 * the wrapped schema reports the error.
 */
#include "records/query_coercion.h"

#include <charconv>
#include <cstdint>
#include <string>

namespace zelvora::records {

using nlohmann::json;

Schema queryInteger(const Schema& integer) {
  return integer.transform(
      [](const json& value) -> json {
        if (!value.is_string()) return value;
        const auto& text = value.get_ref<const std::string&>();
        std::int64_t number = 0;
        const auto* end = text.data() + text.size();
        const auto [ptr, ec] = std::from_chars(text.data(), end, number);
        // from_chars must consume the whole text: "12abc", " 12" and "+5" stay strings, and so
        // does an out-of-range number, while "-3" becomes -3.
        if (text.empty() || ec != std::errc() || ptr != end) return value;
        return number;
      },
      true);
}

Schema queryBoolean() {
  return Schema::boolean().transform(
      [](const json& value) -> json {
        // The match is exact and case-sensitive, so "True" or "1" stays text.
        if (value == "true") return true;
        if (value == "false") return false;
        return value;
      },
      true);
}

}  // namespace zelvora::records
