// Cron expressions of backup jobs: the six-field dialect (seconds first) and
// the next firing after an instant, evaluated in the job's IANA time zone.
//
// Dialect: exactly six fields separated by blanks — second (0-59), minute
// (0-59), hour (0-23), day of month (1-31), month (1-12 or JAN-DEC), day of
// week (0-7 or SUN-SAT; 0 and 7 are Sunday, 1 is Monday). Each field is "*"
// (or "?" in the two day fields), a value, a range "a-b", a step "*/n",
// "a-b/n" or "a/n" (from a to the field's end), or a comma list of these.
// Names are case-insensitive. A five-field expression is refused. When both
// day fields are restricted a date must match both (AND, not classic cron's OR).
//
// Time zones and daylight saving: the expression is matched against the wall
// clock of the zone. A wall time skipped by a spring-forward change fires once,
// at the change instant (the first valid instant after it); a wall time that
// occurs twice in a fall-back change fires once, at its first occurrence.
//
// Thread safety: a CronSchedule is an immutable value; const methods may be
// called from any thread. findZone and the tz database are thread-safe.
#pragma once

#include <bitset>
#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace date {
class time_zone;
}

namespace zelvora::base {

struct CronError {
  std::string message;  // English detail, e.g. "expected 6 fields, got 5"
};

class CronSchedule {
 public:
  // Parses a six-field expression; a malformed one gives a CronError.
  static std::expected<CronSchedule, CronError> parse(std::string_view expression);

  // The first instant strictly after `after` whose wall-clock time in `zone`
  // matches; none when the expression can never match (e.g. "0 0 0 30 2 *")
  // within the search horizon of a few hundred years.
  [[nodiscard]] std::optional<std::chrono::sys_seconds> nextAfter(
      std::chrono::system_clock::time_point after, const date::time_zone& zone) const;

  // Same, against UTC wall time.
  [[nodiscard]] std::optional<std::chrono::sys_seconds> nextAfterUtc(
      std::chrono::system_clock::time_point after) const;

  // True when the wall-clock time (seconds since the epoch of local time)
  // matches every field.
  [[nodiscard]] bool matches(std::chrono::local_seconds wallTime) const;

 private:
  CronSchedule() = default;
  // First wall time >= `from` that matches, within the horizon.
  [[nodiscard]] std::optional<std::chrono::local_seconds> nextMatchFrom(
      std::chrono::local_seconds from) const;

  std::bitset<60> seconds_;
  std::bitset<60> minutes_;
  std::bitset<24> hours_;
  std::bitset<32> daysOfMonth_;  // bit 1..31
  std::bitset<13> months_;       // bit 1..12
  std::bitset<7> daysOfWeek_;    // bit 0 = Sunday
};

// The zone of that IANA name from the system's tz data, or nullptr when the
// name is unknown.
const date::time_zone* findZone(std::string_view name);

// One-call form for callers that hold texts (the development service's
// next_run_at): parse, look the zone up, compute the next firing after `after`.
// An unknown zone is an error here; the scheduler decides its own fallback.
std::expected<std::chrono::sys_seconds, CronError> nextFiring(
    std::string_view expression, std::string_view zoneName,
    std::chrono::system_clock::time_point after);

}  // namespace zelvora::base
