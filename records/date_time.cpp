/*
 * Reads ISO 8601 date and date-time text into an IsoDateTime, and turns such text or a millisecond
 * count into one fixed UTC text form. parseIsoDateTime moves a forward-only Reader through the
 * date, then the optional time, fraction and zone, in that order, and refuses any character left
 * over. toIsoUtc calls it with a bare date allowed, folds the result into milliseconds since 1970,
 * and formats that through the chrono calendar types.
 */
#include "records/date_time.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace zelvora::records {

namespace {

// Every successful take or digits call moves pos_ forward, and a failed one leaves it where it
// was. fraction is the exception: it consumes the digits it scanned even when it then refuses
// them.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}
  bool done() const { return pos_ == text_.size(); }
  bool peek(char c) const { return pos_ < text_.size() && text_[pos_] == c; }
  bool take(char c) {
    if (!peek(c)) return false;
    ++pos_;
    return true;
  }
  // Exactly `count` decimal digits.
  std::optional<int> digits(std::size_t count) {
    // The remaining length is checked first so the reads below stay inside the view; pos_ never
    // passes size, so the subtraction cannot wrap.
    if (text_.size() - pos_ < count) return std::nullopt;
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const char c = text_[pos_ + i];
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + (c - '0');
    }
    // The cursor moves only once all count characters are digits, so a partial match such as "2a"
    // leaves it untouched.
    pos_ += count;
    return value;
  }
  // One or more digits; the first three give milliseconds.
  std::optional<int> fraction() {
    std::size_t count = 0;
    int millis = 0;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
      // Digits past the third are counted but dropped, so "1239" gives 123 and is not rounded.
      if (count < 3) millis = millis * 10 + (text_[pos_] - '0');
      ++count;
      ++pos_;
    }
    if (count == 0 || count > 9) return std::nullopt;
    // Short fractions are scaled up: ".5" starts at 5, then becomes 50, then 500 milliseconds.
    for (std::size_t i = count; i < 3; ++i) millis *= 10;
    return millis;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

std::optional<IsoDateTime> parseIsoDateTime(std::string_view text, bool allowDateOnly) {
  Reader r(text);
  IsoDateTime out;
  const auto year = r.digits(4);
  if (!year || !r.take('-')) return std::nullopt;
  const auto month = r.digits(2);
  if (!month || !r.take('-')) return std::nullopt;
  const auto day = r.digits(2);
  if (!day) return std::nullopt;
  out.year = *year;
  out.month = static_cast<unsigned>(*month);
  out.day = static_cast<unsigned>(*day);
  // The calendar check runs before any time is read, so "2023-02-30" fails here. Year 0000 is
  // refused separately because ymd.ok accepts it.
  const std::chrono::year_month_day ymd{std::chrono::year{out.year}, std::chrono::month{out.month},
                                        std::chrono::day{out.day}};
  if (out.year < 1 || !ymd.ok()) return std::nullopt;
  if (r.done()) {
    if (!allowDateOnly) return std::nullopt;
    return out;
  }
  if (!r.take('T') && !r.take('t')) return std::nullopt;
  out.hasTime = true;
  const auto hour = r.digits(2);
  if (!hour || !r.take(':')) return std::nullopt;
  const auto minute = r.digits(2);
  if (!minute) return std::nullopt;
  out.hour = *hour;
  out.minute = *minute;
  // A fraction is looked for only after seconds, so "10:30.5" leaves ".5" unread and fails at the
  // final done check.
  if (r.take(':')) {
    const auto second = r.digits(2);
    if (!second) return std::nullopt;
    out.second = *second;
    if (r.take('.')) {
      const auto millis = r.fraction();
      if (!millis) return std::nullopt;
      out.millisecond = *millis;
    }
  }
  // Hour 24 and second 60 are refused.
  if (out.hour > 23 || out.minute > 59 || out.second > 59) return std::nullopt;
  // With no zone, offsetMinutes stays 0, the same as for Z.
  if (r.take('Z') || r.take('z')) {
    // UTC
  } else if (r.peek('+') || r.peek('-')) {
    int sign = 1;
    if (r.take('-')) {
      sign = -1;
    } else {
      r.take('+');
    }
    const auto offHour = r.digits(2);
    if (!offHour) return std::nullopt;
    // The colon is optional, so "+0300" and "+03:00" both give 180.
    r.take(':');
    const auto offMinute = r.digits(2);
    if (!offMinute || *offHour > 23 || *offMinute > 59) return std::nullopt;
    // The sign applies to the whole offset: "-05:30" gives -330.
    out.offsetMinutes = sign * (*offHour * 60 + *offMinute);
  }
  if (!r.done()) return std::nullopt;
  return out;
}

std::optional<std::string> toIsoUtc(const nlohmann::json& value) {
  using namespace std::chrono;
  std::int64_t millis = 0;
  if (value.is_string()) {
    const auto parsed = parseIsoDateTime(value.get_ref<const std::string&>(), true);
    if (!parsed) return std::nullopt;
    // Local time becomes UTC by subtracting the offset, so 2024-01-01T02:00+03:00 gives
    // 2023-12-31T23:00. A bare date counts as midnight.
    const sys_days days{year_month_day{year{parsed->year}, month{parsed->month}, day{parsed->day}}};
    millis = duration_cast<milliseconds>(days.time_since_epoch()).count() +
             ((parsed->hour * 60LL + parsed->minute - parsed->offsetMinutes) * 60LL + parsed->second) * 1000LL +
             parsed->millisecond;
  } else if (value.is_number()) {
    const double d = value.get<double>();
    if (!std::isfinite(d) || std::fabs(d) > 8.64e15) return std::nullopt;
    // Fractional milliseconds are floored, so -0.5 becomes -1.
    millis = static_cast<std::int64_t>(std::floor(d));
  } else {
    return std::nullopt;
  }
  const sys_time<milliseconds> point{milliseconds{millis}};
  // Flooring to days, not truncating, keeps the clock part non-negative before 1970: -1 ms falls
  // on 1969-12-31 at 23:59:59.999.
  const auto days = floor<std::chrono::days>(point);
  const year_month_day ymd{days};
  const hh_mm_ss<milliseconds> clock{point - days};
  const int y = static_cast<int>(ymd.year());
  // Subtracting an offset can move a date into year 0, as 0001-01-01T00:30+01:00 does, and such a
  // date is refused here.
  if (y < 1 || y > 9999) return std::nullopt;
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", y, static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()), static_cast<int>(clock.hours().count()),
                static_cast<int>(clock.minutes().count()), static_cast<int>(clock.seconds().count()),
                static_cast<int>(clock.subseconds().count()));
  return std::string(buffer);
}

}  // namespace zelvora::records
