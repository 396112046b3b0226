/*
 * Turns a six-field cron expression into one bitset per field and searches forward for wall-clock
 * times that match them. parse splits the text on blanks, and each field goes through parseField
 * into a vector of flags, which fill copies into the schedule's bitset, folding day-of-week 7 onto
 * Sunday. nextMatchFrom walks day by day through local time, and nextAfter converts each wall-time
 * hit to an instant with the zone's tz rules, retrying until the instant is strictly after the
 * caller's. nextFiring chains parse, findZone and nextAfter and turns each failure into a
 * CronError.
 */
#include "base/cron.h"

#include <date/date.h>
#include <date/tz.h>

#include <array>
#include <cctype>
#include <charconv>
#include <exception>
#include <vector>

namespace zelvora::base {
namespace {

using std::chrono::days;
using std::chrono::hours;
using std::chrono::local_seconds;
using std::chrono::minutes;
using std::chrono::seconds;
using std::chrono::sys_seconds;

// Search horizon: day fields AND-matched with 29 February repeat within 28
// years; anything not found within this many years never fires.
constexpr int HORIZON_YEARS = 400;

// Position i stands for spec.min + i, so JAN parses to 1 and, in DAY_NAMES, SUN parses to 0.
constexpr std::array<std::string_view, 12> MONTH_NAMES = {
    "JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
constexpr std::array<std::string_view, 7> DAY_NAMES = {"SUN", "MON", "TUE", "WED",
                                                       "THU", "FRI", "SAT"};

// Limits of one field: accepted values run from min to max, an optional name table maps onto them,
// and "?" is allowed only where allowQuestionMark is set, which is the two day fields.
struct FieldSpec {
  std::string_view name;
  int min;
  int max;
  const std::string_view* names;  // first name stands for `min`
  int nameCount;
  bool allowQuestionMark;
};

constexpr FieldSpec SECOND_FIELD{"second", 0, 59, nullptr, 0, false};
constexpr FieldSpec MINUTE_FIELD{"minute", 0, 59, nullptr, 0, false};
constexpr FieldSpec HOUR_FIELD{"hour", 0, 23, nullptr, 0, false};
constexpr FieldSpec DAY_OF_MONTH_FIELD{"day of month", 1, 31, nullptr, 0, true};
constexpr FieldSpec MONTH_FIELD{"month", 1, 12, MONTH_NAMES.data(), 12, false};
// 7 is accepted as a second Sunday and folded onto 0 after parsing.
constexpr FieldSpec DAY_OF_WEEK_FIELD{"day of week", 0, 7, DAY_NAMES.data(), 7, true};

// Builds messages such as: minute field "60": out of range.
std::unexpected<CronError> fail(const FieldSpec& spec, std::string_view part, std::string_view why) {
  std::string message(spec.name);
  message += " field \"";
  message += part;
  message += "\": ";
  message += why;
  return std::unexpected(CronError{std::move(message)});
}

// A value starting with a letter is looked up by name; any other text must be a whole decimal
// number within the field's range.
std::expected<int, CronError> parseValue(const FieldSpec& spec, std::string_view text,
                                         std::string_view part) {
  if (text.empty()) return fail(spec, part, "empty value");
  if (std::isalpha(static_cast<unsigned char>(text.front()))) {
    for (int i = 0; i < spec.nameCount; ++i) {
      const auto name = spec.names[i];
      if (text.size() == name.size() &&
          std::equal(text.begin(), text.end(), name.begin(), [](char a, char b) {
            // Only the input is upper-cased, because the tables hold upper-case names; "mon"
            // therefore matches MON, while "SUNDAY" fails on length.
            return std::toupper(static_cast<unsigned char>(a)) == b;
          })) {
        return spec.min + i;
      }
    }
    return fail(spec, part, "unknown name");
  }
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be consumed, so "1.5" stops at the dot and is refused.
  if (ec != std::errc{} || end != text.data() + text.size()) {
    return fail(spec, part, "not a number");
  }
  if (value < spec.min || value > spec.max) return fail(spec, part, "out of range");
  return value;
}

// Sets the bits of one field; bit i stands for value i.
std::expected<std::vector<bool>, CronError> parseField(const FieldSpec& spec,
                                                       std::string_view field) {
  // The vector has max + 1 entries, so for 1-based fields entry 0 is never set.
  std::vector<bool> bits(static_cast<std::size_t>(spec.max) + 1, false);
  std::size_t start = 0;
  while (true) {
    const auto comma = field.find(',', start);
    // When no comma is left, npos as the length takes the rest of the field.
    const auto part = field.substr(start, comma == std::string_view::npos ? comma : comma - start);
    if (part.empty()) return fail(spec, field, "empty list item");

    auto rangeText = part;
    int step = 1;
    bool hasStep = false;
    if (const auto slash = part.find('/'); slash != std::string_view::npos) {
      const auto stepText = part.substr(slash + 1);
      const auto [end, ec] =
          std::from_chars(stepText.data(), stepText.data() + stepText.size(), step);
      if (stepText.empty() || ec != std::errc{} || end != stepText.data() + stepText.size() ||
          step <= 0) {
        return fail(spec, part, "step must be a positive number");
      }
      if (step > spec.max) return fail(spec, part, "step out of range");
      hasStep = true;
      rangeText = part.substr(0, slash);
    }

    int low = 0;
    int high = 0;
    if (rangeText == "*" || (spec.allowQuestionMark && rangeText == "?")) {
      low = spec.min;
      high = spec.max;
      if (spec.max == 7) high = 6;  // "*" in day of week: Sunday once
    } else if (const auto dash = rangeText.find('-'); dash != std::string_view::npos) {
      // A leading "-" leaves the low side empty, so "-1" fails here with "empty value".
      auto lowValue = parseValue(spec, rangeText.substr(0, dash), part);
      if (!lowValue) return std::unexpected(lowValue.error());
      auto highValue = parseValue(spec, rangeText.substr(dash + 1), part);
      if (!highValue) return std::unexpected(highValue.error());
      low = *lowValue;
      high = *highValue;
      // SUN parses as 0, so "FRI-SUN" would read 5-0; raising high to 7 gives 5..7, and fill later
      // maps 7 onto bit 0.
      if (spec.max == 7 && high == 0 && low > 0) high = 7;  // "FRI-SUN"
      if (low > high) return fail(spec, part, "range runs backwards");
    } else {
      auto value = parseValue(spec, rangeText, part);
      if (!value) return std::unexpected(value.error());
      low = *value;
      // Example "30/10" in seconds: low 30 and high 59 set 30, 40 and 50.
      high = hasStep ? spec.max : *value;  // "a/n": from a to the field's end
    }
    // Example "10-14/2" sets 10, 12 and 14; items of a comma list add to the same bits.
    for (int v = low; v <= high; v += step) bits[static_cast<std::size_t>(v)] = true;

    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return bits;
}

template <std::size_t N>
std::expected<void, CronError> fill(std::bitset<N>& target, const FieldSpec& spec,
                                    std::string_view field) {
  auto bits = parseField(spec, field);
  if (!bits) return std::unexpected(bits.error());
  // For the day of week N is 7, so entry 7 is not copied here; the next line folds it onto Sunday.
  for (std::size_t i = 0; i < bits->size() && i < N; ++i) target[i] = (*bits)[i];
  if (spec.max == 7 && (*bits)[7]) target[0] = true;  // 7 is Sunday
  return {};
}

// Only spaces and tabs separate fields; runs of them, and leading or trailing blanks, produce no
// empty fields, and a blank text yields zero fields.
std::vector<std::string_view> splitBlanks(std::string_view text) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i >= text.size()) break;
    const auto begin = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
    fields.push_back(text.substr(begin, i - begin));
  }
  return fields;
}

}  // namespace

std::expected<CronSchedule, CronError> CronSchedule::parse(std::string_view expression) {
  const auto fields = splitBlanks(expression);
  if (fields.size() != 6) {
    return std::unexpected(CronError{"expected 6 fields (second minute hour day-of-month month "
                                     "day-of-week), got " +
                                     std::to_string(fields.size())});
  }
  CronSchedule schedule;
  // Fields are parsed in order, and the first failing one is reported.
  if (auto r = fill(schedule.seconds_, SECOND_FIELD, fields[0]); !r) return std::unexpected(r.error());
  if (auto r = fill(schedule.minutes_, MINUTE_FIELD, fields[1]); !r) return std::unexpected(r.error());
  if (auto r = fill(schedule.hours_, HOUR_FIELD, fields[2]); !r) return std::unexpected(r.error());
  if (auto r = fill(schedule.daysOfMonth_, DAY_OF_MONTH_FIELD, fields[3]); !r) {
    return std::unexpected(r.error());
  }
  if (auto r = fill(schedule.months_, MONTH_FIELD, fields[4]); !r) return std::unexpected(r.error());
  if (auto r = fill(schedule.daysOfWeek_, DAY_OF_WEEK_FIELD, fields[5]); !r) {
    return std::unexpected(r.error());
  }
  return schedule;
}

// Splits the wall time into its date and its time of day; each of the six fields must match, so
// the two day fields are joined by AND.
bool CronSchedule::matches(local_seconds wallTime) const {
  const auto day = std::chrono::floor<days>(wallTime);
  const std::chrono::year_month_day ymd{day};
  const std::chrono::weekday weekday{day};
  const std::chrono::hh_mm_ss time{wallTime - day};
  return months_[static_cast<unsigned>(ymd.month())] &&
         daysOfMonth_[static_cast<unsigned>(ymd.day())] && daysOfWeek_[weekday.c_encoding()] &&
         hours_[static_cast<std::size_t>(time.hours().count())] &&
         minutes_[static_cast<std::size_t>(time.minutes().count())] &&
         seconds_[static_cast<std::size_t>(time.seconds().count())];
}

std::optional<local_seconds> CronSchedule::nextMatchFrom(local_seconds from) const {
  // The first day is scanned from the time of day of `from`; every later day starts at midnight.
  auto day = std::chrono::floor<days>(from);
  auto timeOfDay = std::chrono::duration_cast<seconds>(from - day);
  const auto lastYear =
      static_cast<int>(std::chrono::year_month_day{day}.year()) + HORIZON_YEARS;

  while (true) {
    const std::chrono::year_month_day ymd{day};
    // Gives up once the year passes from's year plus HORIZON_YEARS, so an expression that never
    // matches, such as 30 February, ends with nullopt.
    if (static_cast<int>(ymd.year()) > lastYear) return std::nullopt;
    // When the whole month is excluded, the search skips to the first of the next month instead of
    // testing each day.
    if (!months_[static_cast<unsigned>(ymd.month())]) {
      // Jump to the first day of the next month.
      const auto next = std::chrono::year_month{ymd.year(), ymd.month()} + std::chrono::months{1};
      day = std::chrono::local_days{next / 1};
      timeOfDay = seconds{0};
      continue;
    }
    if (daysOfMonth_[static_cast<unsigned>(ymd.day())] &&
        daysOfWeek_[std::chrono::weekday{day}.c_encoding()]) {
      const std::chrono::hh_mm_ss start{timeOfDay};
      const auto h0 = static_cast<int>(start.hours().count());
      const auto m0 = static_cast<int>(start.minutes().count());
      const auto s0 = static_cast<int>(start.seconds().count());
      for (int h = h0; h < 24; ++h) {
        if (!hours_[static_cast<std::size_t>(h)]) continue;
        // The starting minute and second apply only within the starting hour; later hours scan
        // from 0.
        for (int m = (h == h0 ? m0 : 0); m < 60; ++m) {
          if (!minutes_[static_cast<std::size_t>(m)]) continue;
          for (int s = (h == h0 && m == m0 ? s0 : 0); s < 60; ++s) {
            if (seconds_[static_cast<std::size_t>(s)]) {
              return day + hours{h} + minutes{m} + seconds{s};
            }
          }
        }
      }
    }
    day += days{1};
    timeOfDay = seconds{0};
  }
}

std::optional<sys_seconds> CronSchedule::nextAfter(std::chrono::system_clock::time_point after,
                                                   const date::time_zone& zone) const {
  const auto afterSeconds = std::chrono::floor<seconds>(after);
  // date's sys_seconds is std::chrono's; its local time is a type of its own,
  // so wall times cross between the two as second counts.
  const auto localAfter = zone.to_local(afterSeconds);
  // Flooring and then adding 1 s makes the search strictly later: after 21:59:59.999 the search
  // starts at 22:00:00 and finds it, while after exactly 22:00:00 it starts at 22:00:01.
  auto candidateFrom = local_seconds{seconds{localAfter.time_since_epoch().count()}} + seconds{1};

  while (true) {
    const auto wall = nextMatchFrom(candidateFrom);
    if (!wall) return std::nullopt;
    // get_info reports whether this wall time occurs once, twice or not at all in the zone.
    const auto info = zone.get_info(date::local_seconds{wall->time_since_epoch()});
    sys_seconds instant;
    switch (info.result) {
      case date::local_info::unique:
      case date::local_info::ambiguous:  // the first occurrence
        // Local time minus the first offset gives the earlier occurrence; with +02, a wall time of
        // 02:30 becomes 00:30 UTC.
        instant = sys_seconds{wall->time_since_epoch() - seconds{info.first.offset.count()}};
        break;
      case date::local_info::nonexistent:  // skipped: fire when the clock jumps
        // Every skipped wall time maps to the same transition instant; once that instant has
        // fired, it is no longer after `after`, so the loop below moves past the rest of the gap.
        instant = info.second.begin;
        break;
    }
    // Also skips the first occurrence of a repeated hour when `after` already lies in its second
    // pass.
    if (instant > after) return instant;
    candidateFrom = *wall + seconds{1};
  }
}

std::optional<sys_seconds> CronSchedule::nextAfterUtc(
    std::chrono::system_clock::time_point after) const {
  const auto afterSeconds = std::chrono::floor<seconds>(after);
  // The UTC seconds are used directly as wall seconds; UTC has no gaps or repeats, so no zone
  // lookup is needed.
  const auto wall = nextMatchFrom(local_seconds{afterSeconds.time_since_epoch()} + seconds{1});
  if (!wall) return std::nullopt;
  return sys_seconds{wall->time_since_epoch()};
}

// An empty name returns nullptr without a lookup; locate_zone signals an unknown name by throwing,
// and that exception becomes nullptr here.
const date::time_zone* findZone(std::string_view name) {
  if (name.empty()) return nullptr;
  try {
    return date::locate_zone(name);
  } catch (const std::exception&) {
    return nullptr;
  }
}

std::expected<sys_seconds, CronError> nextFiring(std::string_view expression,
                                                 std::string_view zoneName,
                                                 std::chrono::system_clock::time_point after) {
  auto schedule = CronSchedule::parse(expression);
  if (!schedule) return std::unexpected(schedule.error());
  const auto* zone = findZone(zoneName);
  if (zone == nullptr) {
    return std::unexpected(CronError{"unknown time zone \"" + std::string(zoneName) + "\""});
  }
  auto next = schedule->nextAfter(after, *zone);
  // nextAfter returns nullopt only when the search horizon runs out.
  if (!next) return std::unexpected(CronError{"the expression never fires"});
  return *next;
}

}  // namespace zelvora::base
