#include "base/cron.h"
#include "base/testing/utc_time.h"

#include <date/date.h>
#include <date/tz.h>
#include <gtest/gtest.h>

#include <sstream>

namespace zelvora::base {
namespace {

using std::chrono::sys_seconds;

std::chrono::system_clock::time_point at(const std::string& iso) { return base::testing::utcTime(iso); }

std::string iso(sys_seconds t) { return date::format("%FT%TZ", t); }

TEST(CronParse, RefusesMalformedExpressions) {
  const char* bad[] = {
      "0 22 * * *",             // five fields: seconds cannot be left out
      "0 0 22 * * * 2024",      // seven fields
      "",                       // nothing
      "60 * * * * *",           // second out of range
      "* 60 * * * *",           // minute out of range
      "* * 24 * * *",           // hour out of range
      "* * * 0 * *",            // day of month starts at 1
      "* * * 32 * *",           //
      "* * * * 0 *",            // month starts at 1
      "* * * * 13 *",           //
      "* * * * * 8",            // day of week is 0-7
      "*/0 * * * * *",          // zero step
      "*/ * * * * *",           // empty step
      "5-1 * * * * *",          // backwards range
      "FRI * * * * *",          // names only in month and day of week
      "* * * * FOO *",          // unknown name
      "* * * * * SUNDAY",       // names are three letters
      "1,,2 * * * * *",         // empty list item
      "? * * * * *",            // "?" only in the day fields
      "* * * L * *",            // no special characters
      "* * * * * MON#2",        //
      "1.5 * * * * *",          //
      "-1 * * * * *",           //
  };
  for (const char* expression : bad) {
    EXPECT_FALSE(CronSchedule::parse(expression).has_value()) << '"' << expression << '"';
  }
  EXPECT_EQ(CronSchedule::parse("0 22 * * *").error().message,
            "expected 6 fields (second minute hour day-of-month month day-of-week), got 5");
}

TEST(CronParse, AcceptsTheDialect) {
  const char* good[] = {"0 0 22 * * *", "  0   0 22 * *\t*  ", "*/15 * * * * *",
                        "0 0 22 * * 1-5", "0 0 8 * * mon", "0 0 0 1 JAN-MAR *",
                        "0 0 0 ? * SUN", "0 0 0 1 * ?", "0 5,10-20/5 * * * *",
                        "30/10 * * * * *", "0 0 0 * * 7", "0 0 0 * * 5-7"};
  for (const char* expression : good) {
    EXPECT_TRUE(CronSchedule::parse(expression).has_value()) << '"' << expression << '"';
  }
}

struct NextCase {
  const char* expression;
  const char* zone;
  const char* after;
  const char* expected;  // nullptr: never fires
};

void PrintTo(const NextCase& c, std::ostream* os) {
  *os << c.expression << " in " << c.zone << " after " << c.after;
}

class CronNext : public ::testing::TestWithParam<NextCase> {};

TEST_P(CronNext, FindsTheNextFiring) {
  const auto& c = GetParam();
  auto schedule = CronSchedule::parse(c.expression);
  ASSERT_TRUE(schedule) << schedule.error().message;
  const auto* zone = findZone(c.zone);
  ASSERT_NE(zone, nullptr);
  const auto next = schedule->nextAfter(at(c.after), *zone);
  if (c.expected == nullptr) {
    EXPECT_FALSE(next.has_value()) << iso(*next);
  } else {
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(iso(*next), c.expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Fields, CronNext,
    ::testing::Values(
        NextCase{"0 0 22 * * *", "UTC", "2024-01-01T00:00:00Z", "2024-01-01T22:00:00Z"},
        // Strictly after: a firing instant itself moves on to the next one.
        NextCase{"0 0 22 * * *", "UTC", "2024-01-01T22:00:00Z", "2024-01-02T22:00:00Z"},
        // A fraction of a second before the firing still finds it.
        NextCase{"0 0 22 * * *", "UTC", "2024-01-01T21:59:59.999Z", "2024-01-01T22:00:00Z"},
        NextCase{"*/15 * * * * *", "UTC", "2024-01-01T00:00:07Z", "2024-01-01T00:00:15Z"},
        NextCase{"30/10 * * * * *", "UTC", "2024-01-01T00:00:55Z", "2024-01-01T00:01:30Z"},
        NextCase{"0 5,10-14/2 * * * *", "UTC", "2024-01-01T00:06:00Z", "2024-01-01T00:10:00Z"},
        NextCase{"0 5,10-14/2 * * * *", "UTC", "2024-01-01T00:12:00Z", "2024-01-01T00:14:00Z"},
        NextCase{"0 5,10-14/2 * * * *", "UTC", "2024-01-01T00:14:00Z", "2024-01-01T01:05:00Z"},
        // Weekdays: 1-5 is Monday to Friday; Friday night rolls over to Monday.
        NextCase{"0 0 22 * * 1-5", "UTC", "2024-01-05T22:00:00Z", "2024-01-08T22:00:00Z"},
        NextCase{"0 0 8 * * MON", "UTC", "2024-01-02T00:00:00Z", "2024-01-08T08:00:00Z"},
        // 0 and 7 are both Sunday.
        NextCase{"0 0 12 * * 7", "UTC", "2024-01-01T00:00:00Z", "2024-01-07T12:00:00Z"},
        NextCase{"0 0 12 * * 0", "UTC", "2024-01-01T00:00:00Z", "2024-01-07T12:00:00Z"},
        NextCase{"0 0 12 * * fri-sun", "UTC", "2024-01-01T00:00:00Z", "2024-01-05T12:00:00Z"},
        NextCase{"0 0 0 1 jan-mar *", "UTC", "2024-03-15T00:00:00Z", "2025-01-01T00:00:00Z"},
        NextCase{"0 0 0 1 1 *", "UTC", "2024-12-31T23:59:59.500Z", "2025-01-01T00:00:00Z"},
        // Both day fields restricted: the date must match both (Friday the 13th),
        // not either (which would give Friday 5 January).
        NextCase{"0 0 0 13 * FRI", "UTC", "2024-01-01T00:00:00Z", "2024-09-13T00:00:00Z"},
        // Days that some months lack.
        NextCase{"0 0 0 31 * *", "UTC", "2024-04-01T00:00:00Z", "2024-05-31T00:00:00Z"},
        NextCase{"0 0 0 29 2 *", "UTC", "2024-03-01T00:00:00Z", "2028-02-29T00:00:00Z"},
        NextCase{"0 0 0 29 2 MON", "UTC", "2024-03-01T00:00:00Z", "2044-02-29T00:00:00Z"},
        NextCase{"0 0 0 30 2 *", "UTC", "2024-01-01T00:00:00Z", nullptr}));

INSTANTIATE_TEST_SUITE_P(
    Zones, CronNext,
    ::testing::Values(
        // The default schedule fires at 22:00 Istanbul time (+03 since 2016).
        NextCase{"0 0 22 * * *", "Europe/Istanbul", "2024-06-01T00:00:00Z", "2024-06-01T19:00:00Z"},
        NextCase{"0 0 22 * * *", "Europe/Istanbul", "2024-12-01T00:00:00Z", "2024-12-01T19:00:00Z"},
        // Istanbul before 2016 kept EET (+02) in winter.
        NextCase{"0 0 22 * * *", "Europe/Istanbul", "2010-01-10T00:00:00Z", "2010-01-10T20:00:00Z"},
        // 2011-03-28 (a Monday) 03:00 jumped to 04:00: 03:30 is skipped and fires
        // once at the jump, then normally the next day.
        NextCase{"0 30 3 * * *", "Europe/Istanbul", "2011-03-27T12:00:00Z", "2011-03-28T01:00:00Z"},
        NextCase{"0 30 3 * * *", "Europe/Istanbul", "2011-03-28T01:00:00Z", "2011-03-29T00:30:00Z"},
        // 2015-11-08 04:00 fell back to 03:00: 03:30 happens twice and fires once,
        // at its first occurrence; the next firing is the following day's.
        NextCase{"0 30 3 * * *", "Europe/Istanbul", "2015-11-07T12:00:00Z", "2015-11-08T00:30:00Z"},
        NextCase{"0 30 3 * * *", "Europe/Istanbul", "2015-11-08T00:30:00Z", "2015-11-09T01:30:00Z"},
        // From the repeated hour's second pass the repeat is not fired again.
        NextCase{"0 30 3 * * *", "Europe/Istanbul", "2015-11-08T01:10:00Z", "2015-11-09T01:30:00Z"},
        // Autumn 2016 had no change any more: plain +03.
        NextCase{"0 30 3 * * *", "Europe/Istanbul", "2016-10-29T12:00:00Z", "2016-10-30T00:30:00Z"},
        NextCase{"0 30 3 * * *", "Europe/Istanbul", "2016-10-30T00:30:00Z", "2016-10-31T00:30:00Z"},
        // Berlin, 2024-03-31 02:00 CET -> 03:00 CEST.
        NextCase{"0 30 2 * * *", "Europe/Berlin", "2024-03-30T12:00:00Z", "2024-03-31T01:00:00Z"},
        NextCase{"0 30 2 * * *", "Europe/Berlin", "2024-03-31T01:00:00Z", "2024-04-01T00:30:00Z"},
        NextCase{"0 * 2 * * *", "Europe/Berlin", "2024-03-31T00:59:30Z", "2024-03-31T01:00:00Z"},
        NextCase{"0 * 2 * * *", "Europe/Berlin", "2024-03-31T01:00:00Z", "2024-04-01T00:00:00Z"},
        // Berlin, 2024-10-27 03:00 CEST -> 02:00 CET.
        NextCase{"0 30 2 * * *", "Europe/Berlin", "2024-10-26T12:00:00Z", "2024-10-27T00:30:00Z"},
        NextCase{"0 30 2 * * *", "Europe/Berlin", "2024-10-27T00:30:00Z", "2024-10-28T01:30:00Z"},
        NextCase{"0 0 * * * *", "Europe/Berlin", "2024-10-27T00:00:00Z", "2024-10-27T02:00:00Z"}));

// Firings over a whole local day: each wall-clock hour fires exactly once,
// even on the days with 23 and 25 real hours.
TEST(CronNextSequence, OneFiringPerWallHourAcrossDaylightSaving) {
  const auto schedule = CronSchedule::parse("0 0 * * * *");
  ASSERT_TRUE(schedule);
  const auto* berlin = findZone("Europe/Berlin");
  ASSERT_NE(berlin, nullptr);
  struct Day {
    const char* startUtc;  // local midnight
    const char* endUtc;    // next local midnight
    int firings;
  };
  for (const Day& day : {Day{"2024-03-30T23:00:00Z", "2024-03-31T22:00:00Z", 23},
                         Day{"2024-10-26T22:00:00Z", "2024-10-27T23:00:00Z", 24}}) {
    int count = 0;
    auto t = at(day.startUtc) - std::chrono::seconds{1};
    while (true) {
      const auto next = schedule->nextAfter(t, *berlin);
      ASSERT_TRUE(next);
      if (*next >= at(day.endUtc)) break;
      ++count;
      t = *next;
    }
    EXPECT_EQ(count, day.firings) << day.startUtc;
  }
}

TEST(CronNextFiring, ReportsUnknownZonesAndBadExpressions) {
  EXPECT_EQ(findZone("Mars/Olympus_Mons"), nullptr);
  EXPECT_EQ(findZone(""), nullptr);
  const auto after = at("2024-06-01T00:00:00Z");
  auto ok = nextFiring("0 0 22 * * *", "Europe/Istanbul", after);
  ASSERT_TRUE(ok);
  EXPECT_EQ(iso(*ok), "2024-06-01T19:00:00Z");
  EXPECT_EQ(nextFiring("0 0 22 * * *", "Mars/Olympus_Mons", after).error().message,
            "unknown time zone \"Mars/Olympus_Mons\"");
  EXPECT_FALSE(nextFiring("0 22 * * *", "Europe/Istanbul", after));
  EXPECT_EQ(nextFiring("0 0 0 30 2 *", "UTC", after).error().message,
            "the expression never fires");
  EXPECT_EQ(iso(*CronSchedule::parse("0 0 22 * * *")->nextAfterUtc(after)),
            "2024-06-01T22:00:00Z");
}

}  // namespace
}  // namespace zelvora::base
