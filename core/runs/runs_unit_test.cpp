// What a run reads from a job and sends back, and when a firing counts as
// missed: the pure parts of the run executor.
#include <gtest/gtest.h>

#include "base/testing/utc_time.h"
#include "core/runs/job_plan.h"
#include "core/runs/missed_runs.h"
#include "core/runs/run_outcome.h"
#include "core/runs/send_limit.h"

namespace zelvora::runs {
namespace {

using nlohmann::json;
using base::testing::utcTime;

// Builds an enabled, active job with only a cron, a zone and the two service times filled in; an
// empty lastRunAt or createdAt means that time is absent, which is what the cases below vary.
scheduler::ApiBackupJob job(std::string cron, std::string zone, std::string lastRunAt, std::string createdAt) {
  scheduler::ApiBackupJob j;
  j.id = "bj_1";
  j.enabled = true;
  j.status = "active";
  j.schedule = {std::move(cron), std::move(zone)};
  j.lastRunAt = std::move(lastRunAt);
  j.createdAt = std::move(createdAt);
  return j;
}

// Each case fixes the clock and expects either the earliest firing after the last run (or after
// creation when there is no last run) and at or before now, or none; the cron has seconds first,
// so "0 0 22 * * *" fires daily at 22:00 local.
TEST(MissedFirings, FoundFromTheLastRunOrCreationInTheJobsZone) {
  struct Case {
    const char* what;
    scheduler::ApiBackupJob job;
    const char* now;
    std::optional<const char*> missed;
  };
  // Worked through: with the last run at 18:00 UTC and now 19:30 UTC, the 22:00 local firing at
  // 19:00 UTC lies between them, so it is the missed one; a run that started 40 ms after 19:00
  // makes that firing count as run.
  const Case cases[] = {
      // 22:00 in Istanbul is 19:00 UTC.
      {"closed over the evening firing", job("0 0 22 * * *", "Europe/Istanbul", "2026-01-05T18:00:00.000Z", ""),
       "2026-01-05T19:30:00Z", "2026-01-05T19:00:00Z"},
      {"opened a second before it", job("0 0 22 * * *", "Europe/Istanbul", "2026-01-05T18:00:00.000Z", ""),
       "2026-01-05T18:59:59Z", std::nullopt},
      {"the firing ran (its run started just after)",
       job("0 0 22 * * *", "Europe/Istanbul", "2026-01-05T19:00:00.040Z", ""), "2026-01-05T23:00:00Z", std::nullopt},
      {"closed for three days: the first of the firings",
       job("0 0 22 * * *", "Europe/Istanbul", "2026-01-05T19:00:01Z", ""), "2026-01-09T08:00:00Z",
       "2026-01-06T19:00:00Z"},
      {"never ran: from its creation", job("0 0 22 * * *", "Europe/Istanbul", "", "2026-01-05T12:00:00.000Z"),
       "2026-01-06T08:00:00Z", "2026-01-05T19:00:00Z"},
      {"an unknown zone follows the default zone", job("0 0 22 * * *", "Mars/Olympus", "2026-01-05T18:00:00Z", ""),
       "2026-01-05T19:30:00Z", "2026-01-05T19:00:00Z"},
      {"no times to tell", job("0 0 22 * * *", "Europe/Istanbul", "", ""), "2026-01-06T08:00:00Z", std::nullopt},
      {"an unreadable time", job("0 0 22 * * *", "Europe/Istanbul", "dün akşam", ""), "2026-01-06T08:00:00Z",
       std::nullopt},
      {"a clock behind the last run", job("0 * * * * *", "UTC", "2026-01-05T18:00:00Z", ""), "2026-01-05T17:00:00Z",
       std::nullopt},
  };
  // The three-day case expects the next day's 19:00 UTC firing, not the latest one, because the
  // first missed firing is the one reported.
  for (const auto& c : cases) {
    const auto missed = firstMissedFiring(c.job, utcTime(c.now));
    if (c.missed) {
      ASSERT_TRUE(missed) << c.what;
      EXPECT_EQ(*missed, utcTime(*c.missed)) << c.what;
    } else {
      EXPECT_FALSE(missed) << c.what;
    }
  }
}

// Leniency means bad entries are dropped or left empty rather than failing the whole plan; only a
// missing id fails it, as the last check shows.
TEST(JobPlan, ReadsSourcesTagsAndRetentionLeniently) {
  // The plan is given wrapped in a "data" object here; the next test passes the bare object, so
  // both shapes are read.
  const auto plan = parseJobPlan(json{{"data",
                                       {{"id", "bj_9"},
                                        {"name", "Ofis"},
                                        {"type", "folder"},
                                        {"sources", json::array({{{"kind", "folder"}, {"path", "/srv/ofis"}},
                                                                 {{"kind", "logo_tiger"}, {"installPath", "C:\\Logo"}},
                                                                 "bozuk"})},
                                        {"tags", json::array({"musteri:acme", "acil", ":yok", 7})},
                                        {"retention", {{"keepLatest", 3}, {"keepDaily", "7"}}},
                                        {"bandwidth", {{"officeMbps", 0}, {"afterHoursMbps", 2.5}}}}}});
  ASSERT_TRUE(plan) << plan.error();
  ASSERT_EQ(plan->sources.size(), 3U);
  EXPECT_EQ(plan->sources[0].path, "/srv/ofis");
  EXPECT_EQ(plan->sources[1].kind, "logo_tiger");
  EXPECT_EQ(plan->sources[2].kind, "") << "an unreadable source is kept, so the run fails it by name";
  EXPECT_EQ(plan->retention.keepLatest, 3);
  EXPECT_FALSE(plan->retention.keepDaily) << "a count that is not a number is no count";
  EXPECT_EQ(plan->bandwidth.officeMbps, 0);
  EXPECT_EQ(plan->bandwidth.afterHoursMbps, 2.5);
  // window stays empty because this job has no schedule at all.
  EXPECT_FALSE(plan->window) << "no schedule, no window";
  // "musteri:acme" splits at the colon into key and value, a tag without a colon gets "true",
  // ":yok" has an empty key and the number 7 is not a string, so both are dropped; the job's id is
  // always added under TAG_JOB_ID.
  EXPECT_EQ(snapshotTags(*plan),
            (std::map<std::string, std::string>{{"musteri", "acme"}, {"acil", "true"}, {TAG_JOB_ID, "bj_9"}}));
  // No id, so no plan.
  EXPECT_FALSE(parseJobPlan(json{{"name", "kimliksiz"}}));
}

// Window times are read as minutes after local midnight: "18:30" gives 1110 and "06:00" gives 360.
TEST(JobPlan, ReadsTheScheduleZoneAndWindowAndNoLimitFromWhatIsNotOne) {
  const auto plan = parseJobPlan(json{{"id", "bj_1"},
                                      {"schedule", {{"cron", "0 0 22 * * *"},
                                                    {"timezone", "Europe/Istanbul"},
                                                    {"window", {{"from", "18:30"}, {"to", "06:00"}}}}},
                                      {"bandwidth", {{"officeMbps", -3}, {"afterHoursMbps", "5"}}}});
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->timezone, "Europe/Istanbul");
  ASSERT_TRUE(plan->window);
  EXPECT_EQ(plan->window->fromMinute, 18 * 60 + 30);
  EXPECT_EQ(plan->window->toMinute, 6 * 60);
  // A negative office figure and an after-hours figure given as a string both leave the plan with
  // no limit.
  EXPECT_FALSE(plan->bandwidth.limited());
  // Only two-digit HH:MM with hours 00–23 and minutes 00–59 is read; each of these breaks one part
  // of that form, and the plan is still made, just without a window.
  for (const char* bad : {"24:00", "6:00", "18-00", "ab:cd", "18:60"}) {
    const auto odd = parseJobPlan(json{{"id", "bj_2"}, {"schedule", {{"window", {{"from", bad}, {"to", "06:00"}}}}}});
    EXPECT_FALSE(odd->window) << bad;
  }
}

TEST(SendLimit, OfficeHoursComeFromTheWindowOrTheWorkingWeekInTheJobsZone) {
  // Istanbul is UTC+3 all year; 2026-12-16 is a Wednesday, 12-19 a Saturday.
  const auto plan = [](std::optional<BackupWindow> window, const char* zone = "Europe/Istanbul") {
    JobPlan p;
    p.id = "bj_1";
    // Office figure first, then after-hours: 2.5 Mbps is 312 500 bytes a second, 40 Mbps is 5 000
    // 000.
    p.bandwidth = {2.5, 40};
    p.timezone = zone;
    p.window = window;
    return p;
  };
  // Minutes after local midnight: evening runs 18:00 to 06:00 across midnight, night runs 01:00 to
  // 05:00, and none starts and ends at 18:00.
  const BackupWindow evening{18 * 60, 6 * 60}, night{60, 5 * 60}, none{18 * 60, 18 * 60};
  struct Case {
    const char* what;
    JobPlan job;
    const char* at;
    bool office;
  };
  // Istanbul is UTC+3, so 06:00Z is 09:00 local, the first office minute, and 15:00Z is 18:00
  // local, the first minute after hours; New York is then UTC−5, so 15:00Z is 10:00 there.
  const Case cases[] = {
      {"a weekday morning", plan(std::nullopt), "2026-12-16T06:00:00Z", true},
      {"a minute before the office opens", plan(std::nullopt), "2026-12-16T05:59:59Z", false},
      {"the last minute of the day's work", plan(std::nullopt), "2026-12-16T14:59:00Z", true},
      {"18:00 is after hours", plan(std::nullopt), "2026-12-16T15:00:00Z", false},
      {"a Saturday noon", plan(std::nullopt), "2026-12-19T09:00:00Z", false},
      {"the job's own zone: 10:00 in New York", plan(std::nullopt, "America/New_York"), "2026-12-16T15:00:00Z",
       true},
      {"an unknown zone is Istanbul's", plan(std::nullopt, "Mars/Olympus"), "2026-12-16T15:00:00Z", false},
      {"outside an evening window", plan(evening), "2026-12-16T14:59:00Z", true},
      {"its start", plan(evening), "2026-12-16T15:00:00Z", false},
      {"past midnight inside it", plan(evening), "2026-12-17T02:59:00Z", false},
      {"its end", plan(evening), "2026-12-17T03:00:00Z", true},
      {"a window holds on a Saturday too", plan(evening), "2026-12-19T09:00:00Z", true},
      {"inside a night window", plan(night), "2026-12-16T01:59:00Z", false},
      {"after it", plan(night), "2026-12-16T02:00:00Z", true},
      {"a window from 18:00 to 18:00 is none", plan(none), "2026-12-16T16:00:00Z", false},
  };
  for (const auto& c : cases) {
    const auto limit = sendLimitAt(c.job, utcTime(c.at));
    EXPECT_EQ(limit.officeHours, c.office) << c.what;
    // The figure, not only the flag, must switch with the hour: office hours take the first
    // bandwidth figure, the rest the second.
    EXPECT_EQ(limit.mbps, c.office ? 2.5 : 40) << c.what;
    EXPECT_EQ(limit.bytesPerSecond, c.office ? 312'500U : 5'000'000U) << c.what;
  }
}

// Both figures are set equal so the hour does not matter; each case checks only the conversion at
// 125 000 bytes per megabit.
TEST(SendLimit, MegabitsBecomeBytesAndNoneStaysNone) {
  struct Case {
    double mbps;
    std::uint64_t bytesPerSecond;
  };
  // 0.000001 Mbps is 0.125 bytes a second, which rounds to 0 but is raised to 1; 50000 is above
  // the 10000 cap, so it converts like 10000.
  const Case cases[] = {{0, 0}, {1, 125'000}, {0.5, 62'500}, {10000, 1'250'000'000}, {0.000001, 1}, {50000, 1'250'000'000}};
  for (const auto& c : cases) {
    JobPlan job;
    job.bandwidth = {c.mbps, c.mbps};
    const auto limit = sendLimitAt(job, utcTime("2026-12-16T06:00:00Z"));
    EXPECT_EQ(limit.bytesPerSecond, c.bytesPerSecond) << c.mbps;
  }
  SendLimit office{true, 2.5, 312'500};
  // The figure is printed with a comma and without trailing zeros: 2.5 becomes "2,5".
  EXPECT_EQ(sendLimitLine(office), "Uzak kopya (ayarlıysa): mesai saati, en fazla 2,5 Mbps (312500 bayt/sn).");
  // A default SendLimit has no byte rate, so the no-limit sentence is used, for after hours.
  EXPECT_EQ(sendLimitLine({}), "Uzak kopya (ayarlıysa): mesai dışı, hız sınırı yok.");
}

// The completion body is what a run sends back; its fields are compared whole for a clean run,
// then field by field.
TEST(Completion, CarriesTheRealStatusCountsAndTheFirstFailure) {
  RunOutcome clean;
  clean.bytesProcessed = 12'884'901'888ULL;  // past 32 bits, as a decimal string
  clean.fileCount = 3;
  // The snapshot id sent is a service id; here only the second snapshot has one, so "snap_2" is
  // sent.
  clean.snapshots = {{"k1", "/a", ""}, {"k2", "/b", "snap_2"}};
  EXPECT_EQ(completionBody(clean, 7), (json{{"status", "success"},
                                            {"durationSec", 7},
                                            {"bytesProcessed", "12884901888"},
                                            {"bytesUploaded", "0"},
                                            {"fileCount", 3},
                                            {"errorCount", 0},
                                            {"warningCount", 0},
                                            {"snapshotId", "snap_2"}}));

  RunOutcome mixed;
  mixed.warn("FILES_SKIPPED", "2 öğe okunamadı");
  mixed.log.push_back("okunamadı: /a/kilitli.xlsx: permission denied");
  mixed.fail("SOURCE_KIND_UNSUPPORTED", "postgres");
  mixed.fail("SOURCE_MISSING", "/b");
  // A negative duration is sent as 0.
  const auto body = completionBody(mixed, -1);
  EXPECT_EQ(body["status"], "failed") << "a failure outranks a warning";
  EXPECT_EQ(body["errorCode"], "SOURCE_KIND_UNSUPPORTED") << "the first failure names the run";
  EXPECT_EQ(body["errorCount"], 2);
  EXPECT_EQ(body["warningCount"], 1);
  EXPECT_EQ(body["durationSec"], 0);
  // Lines pushed to the log reach the body's logSummary.
  EXPECT_NE(body["logSummary"].get<std::string>().find("kilitli.xlsx"), std::string::npos);

  // Texts are cut to the service's limits without splitting a letter.
  RunOutcome longOne;
  std::string message;
  while (message.size() < MAX_ERROR_MESSAGE + 10) message += "ş";
  longOne.fail("BACKUP_FAILED", "x" + message);
  const auto cut = completionBody(longOne, 0)["errorMessage"].get<std::string>();
  EXPECT_LE(cut.size(), MAX_ERROR_MESSAGE);
  // Dumping a string with a split UTF-8 sequence throws in nlohmann::json by default, so a
  // successful round trip shows the cut kept whole letters.
  EXPECT_TRUE(json::parse(json(cut).dump()).is_string());
  EXPECT_EQ(cut.size() % 2, 1U) << "ends after a whole two-byte letter";

  // A cancel after a failure still makes the run "cancelled".
  RunOutcome stopped;
  stopped.fail("SOURCE_MISSING", "/b");
  stopped.cancel();
  EXPECT_EQ(completionBody(stopped, 0)["status"], "cancelled");
}

// Only UTC times ending in "Z", with or without milliseconds, are read.
TEST(ServiceTime, ReadsTheServicesFormsOnly) {
  EXPECT_EQ(parseServiceTime("2026-01-05T19:00:00.123Z"), utcTime("2026-01-05T19:00:00.123Z"));
  EXPECT_EQ(parseServiceTime("2026-01-05T19:00:00Z"), utcTime("2026-01-05T19:00:00Z"));
  // A date alone, a numeric offset, an empty string or a word all give no time.
  for (const char* bad : {"", "2026-01-05", "2026-01-05T19:00:00+03:00", "yarın"}) {
    EXPECT_FALSE(parseServiceTime(bad)) << bad;
  }
}

}  // namespace
}  // namespace zelvora::runs
