// ISO 8601 date and date-time texts: the reader behind the time stamp and
// date forms of records/common.h, and the normaliser of dates in request
// bodies, and the development service's reader of time stamps.
//
// Thread safety: pure functions; call from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zelvora::records {

struct IsoDateTime {
  int year = 0;
  unsigned month = 1;
  unsigned day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;    // fraction beyond milliseconds is dropped
  int offsetMinutes = 0;  // east of UTC; 0 for "Z" and for no zone
  bool hasTime = false;
};

// "YYYY-MM-DD" (only when `allowDateOnly`) or "YYYY-MM-DDTHH:MM[:SS[.fff]]"
// with an optional "Z" or "±HH:MM" zone; calendar and clock ranges checked.
std::optional<IsoDateTime> parseIsoDateTime(std::string_view text, bool allowDateOnly);

// A date given as ISO 8601 text or as milliseconds since 1970, as the UTC
// text "YYYY-MM-DDTHH:MM:SS.sssZ"; none when it cannot be read or falls
// outside the years 0001 to 9999.
std::optional<std::string> toIsoUtc(const nlohmann::json& value);

}  // namespace zelvora::records
