// ISO 8601 time texts of the service's records.
//
// The service writes every time as UTC with milliseconds and a "Z"
// ("2026-05-01T10:00:00.000Z"): fixed width, so that text order is time order
// in the database. It reads the forms a client may send: with or without
// fractional seconds, "Z" or a numeric offset.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace zelvora::service {

using TimePoint = std::chrono::system_clock::time_point;

std::string isoTime(TimePoint t);
std::optional<TimePoint> parseIsoTime(std::string_view text);

}  // namespace zelvora::service
