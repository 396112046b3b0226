// The dashboard's figures against tables of cases at a fixed "now": relative
// times, the success share, the alarm strip, the chart's geometry, the
// upcoming runs, the 7-day grid, the storage shares, the feed, the
// tax-return cards and the empty account.
#include <gtest/gtest.h>

#include <cmath>

#include <date/tz.h>

#include "base/testing/utc_time.h"
#include "core/figures/dashboard_figures.h"

namespace zelvora::figures {
namespace {

using nlohmann::json;
using base::testing::utcTime;
using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;

// 15:00 in Istanbul.
const auto NOW = utcTime("2026-06-10T12:00:00Z");

// Looks the zone up in the tz database. The expected texts below assume Istanbul is at UTC+3 on
// these dates, so NOW is 15:00 on the local clock.
const date::time_zone& istanbul() { return *date::locate_zone("Europe/Istanbul"); }

// Floors the time to milliseconds, so %T prints three decimals, e.g. "2026-06-10T12:00:00.000Z".
// Its first ten characters are the UTC date that a run is filed under.
std::string iso(std::chrono::system_clock::time_point at) {
  return date::format("%FT%T", std::chrono::floor<std::chrono::milliseconds>(at)) + "Z";
}

// Builds a job that is enabled and active, with a null schedule, status and size. update() then
// overwrites those defaults with any keys passed in `extra`.
json job(const std::string& id, const std::string& type, json extra = json::object()) {
  json j = {{"id", id},        {"name", "Job " + id}, {"type", type},         {"enabled", true},
            {"status", "active"}, {"next_run_at", nullptr}, {"last_run_status", nullptr}, {"last_run_size_bytes", nullptr}};
  j.update(extra);
  return j;
}

// The static counter gives every run a new id across the whole test binary. The ids therefore
// depend on test order, and no expectation reads them.
json run(const std::string& jobId, const std::string& status, std::chrono::system_clock::time_point started,
         json extra = json::object()) {
  static int serial = 0;
  json r = {{"id", "run-" + std::to_string(++serial)}, {"job_id", jobId}, {"status", status}, {"started_at", iso(started)}};
  r.update(extra);
  return r;
}

// Every case uses the Istanbul zone and NOW unless a test passes another moment. The offsite input
// stays null.
json figures(json jobs, json runs, json user = nullptr, std::chrono::system_clock::time_point now = NOW) {
  return dashboardFigures({.jobs = std::move(jobs), .runs = std::move(runs), .user = std::move(user), .now = now,
                           .zone = &istanbul()});
}

// Follows the half-up rule at its edges. -30 s is -0.5 min, which rounds to 0 and so is not yet
// "geçti". 36 h is 1.5 days, which rounds to 2.
TEST(Dashboard, RelativeTimeRoundsHalfUp) {
  const std::vector<std::pair<std::chrono::system_clock::duration, std::string>> cases = {
      {-seconds(30), "0 dk sonra"},  // -0.5 min rounds to 0, which is not below 0
      {-seconds(90), "geçti"},       // -1.5 rounds to -1
      {minutes(59), "59 dk sonra"},
      {minutes(60), "1 saat sonra"},
      {hours(3) + minutes(20), "3 saat sonra"},
      {hours(36), "2 gün sonra"},  // 1.5 days rounds up
  };
  // Each offset is measured from NOW, so only the difference from NOW decides the text.
  for (const auto& [offset, expected] : cases) EXPECT_EQ(relativeTime(NOW + offset, NOW), expected);

  // The card takes the enabled job with the smallest next_run_at.
  const auto f = figures(json::array({job("a", "logo", {{"next_run_at", iso(NOW + hours(3) + minutes(20))}}),
                                      job("b", "mikro", {{"next_run_at", iso(NOW - seconds(30))}}),
                                      job("c", "eta", {{"enabled", false}, {"next_run_at", iso(NOW - hours(5))}})}),
                         json::array());
  // Job b, 30 s in the past, beats a at +3 h 20 min because a past time still counts as the
  // smallest. Job c, further in the past, is passed over because it is disabled. The hint is the
  // job's name.
  EXPECT_EQ(f["kpis"]["nextRun"], (json{{"value", "0 dk sonra"}, {"hint", "Job b"}}));
}

// Mixes runs inside and outside the 7-day window with runs of a job id that the job list does not
// contain.
TEST(Dashboard, SuccessShareAlarmAndRunsOutsideTheJobList) {
  json runs = json::array();
  // Ten successes between 30 and 39 hours ago, each of 1024 bytes.
  for (int i = 0; i < 10; ++i) runs.push_back(run("a", "success", NOW - hours(30 + i), {{"bytes_uploaded", "1024"}}));
  // Five failures between 50 and 54 hours ago.
  for (int i = 0; i < 5; ++i) runs.push_back(run("a", "failed", NOW - hours(50 + i)));
  runs.push_back(run("a", "failed", NOW - hours(8 * 24)));  // older than 7 days: not in the share
  // A job beyond the first 100: counted in the size and the legend, not in storage.
  runs.push_back(run("gone", "failed", NOW - hours(1), {{"error_code", "SOURCE_UNAVAILABLE"}}));
  runs.push_back(run("gone", "warning", NOW - hours(2), {{"bytes_uploaded", "2048"}}));
  runs.push_back(run("a", "success", NOW - hours(3), {{"bytes_uploaded", "12.5"}}));  // unreadable size: skipped
  const auto f = figures(json::array({job("a", "logo")}), runs);

  // 11 successes of 18 runs within 7 days; the 10 + 5 case alone is below.
  EXPECT_EQ(f["kpis"]["success7d"], (json{{"value", "61%"}, {"percent", 61}}));
  // The size adds up the readable uploads of every run, whichever job it belongs to: 10 × 1024 +
  // 2048 = 12288 bytes, shown as 12.0 KB. The "12.5" upload adds nothing.
  EXPECT_EQ(f["kpis"]["totalSize"], "12.0 KB");
  // The legend counts every run that was read, not only the last seven days. Its 7 failures are
  // a's five, the 8-day-old one and gone's one.
  EXPECT_EQ(f["grid"]["legend"], (json{{"success", "11 başarılı"}, {"warning", "1 uyarı"}, {"failed", "7 hata"}}));
  // Only job a appears, with 10 × 1024 bytes. The 2048 bytes of "gone" are left out because no job
  // record has that id.
  EXPECT_EQ(f["storage"]["list"], (json::array({{{"type", "logo"}, {"label", "Logo"}, {"size", "10.0 KB"}, {"colour", "#be185d"}}})));
  // Only gone's two runs, one and two hours old, are listed. a's failures from 50 hours back and
  // earlier are not.
  EXPECT_EQ(f["alarm"], (json{{"count", 2}, {"line", "2 görev dikkat istiyor"}, {"items", "gone başarısız · gone uyarı"}}));
  // The feed is newest first by start time, so gone's run from one hour ago leads even though it
  // was pushed after a's older runs. A run whose job is unknown is named by its job_id.
  EXPECT_EQ(f["activity"]["items"][0]["name"], "gone");
  // Each detail starts with a space because the view prints it straight after the name.
  EXPECT_EQ(f["activity"]["items"][0]["detail"], " başarısız (SOURCE_UNAVAILABLE)");
  EXPECT_EQ(f["activity"]["items"][1]["detail"], " uyarı verdi");
  EXPECT_EQ(f["activity"]["items"][2]["detail"], "");  // a success without a readable size
  // Only a's success from three hours ago falls in the last 24 hours. The ten others are at least
  // 30 hours old.
  EXPECT_EQ(f["header"]["line"], "1 aktif görev · son 24 saatte 1 başarılı yedek");

  // Without the newer runs the share is 10 of 15, i.e. 66.7 %, which rounds to 67.
  json tenAndFive = json::array();
  for (int i = 0; i < 10; ++i) tenAndFive.push_back(run("a", "success", NOW - hours(i)));
  for (int i = 0; i < 5; ++i) tenAndFive.push_back(run("a", "failed", NOW - hours(100 + i)));
  EXPECT_EQ(figures(json::array({job("a", "logo")}), tenAndFive)["kpis"]["success7d"],
            (json{{"value", "67%"}, {"percent", 67}}));
}

// Checks the buckets and the chart's geometry in chart units, worked out from the header's
// constants.
TEST(Dashboard, TrendChartGeometry) {
  // Today: two successes of 60 and 120 s (mean 90); yesterday one of 45 s
  // and a failure (not counted); 29 days ago one with no duration.
  const json runs = json::array({
      run("a", "success", NOW - hours(1), {{"duration_sec", 60}}),
      run("a", "success", NOW - hours(2), {{"duration_sec", 120}}),
      run("a", "success", NOW - hours(24), {{"duration_sec", 45}}),
      run("a", "failed", NOW - hours(25), {{"duration_sec", 999}}),
      run("a", "success", NOW - hours(29 * 24)),
  });
  const auto trend = figures(json::array({job("a", "logo")}), runs)["trend"];
  const auto& buckets = trend["buckets"];
  ASSERT_EQ(buckets.size(), 30U);
  // 2026-05-12 is NOW's date minus 29 days, the first of the thirty. A success with no
  // duration_sec has a mean of 0, and its tooltip shows "—".
  EXPECT_EQ(buckets[0], (json{{"day", "2026-05-12"}, {"count", 1}, {"meanSeconds", 0},
                              {"tooltip", "2026-05-12: 1 başarılı, ort. —"}}));
  // 45 s is 0.75 min, which rounds up to 1 dk.
  EXPECT_EQ(buckets[28]["tooltip"], "2026-06-09: 1 başarılı, ort. 1 dk");
  EXPECT_EQ(buckets[29]["tooltip"], "2026-06-10: 2 başarılı, ort. 2 dk");  // 90 s = 1.5 min rounds up

  const auto& chart = trend["chart"];
  // Both scales are the largest day in the window: two successes, and a mean of 90 s.
  EXPECT_EQ(chart["countScale"], 2);
  EXPECT_EQ(chart["durationScale"], 90);
  // The slot is the drawing width between the margins divided by the days: (600 − 40 − 10) / 30 ≈
  // 18.33.
  const double slot = 550.0 / 30;
  EXPECT_NEAR(chart["slot"].get<double>(), slot, 1e-9);
  const auto& today = chart["bars"][29];
  // Each bar leaves one unit of gap on each side of its slot.
  EXPECT_NEAR(today["x"].get<double>(), 40 + 29 * slot + 1, 0.01);
  EXPECT_NEAR(today["width"].get<double>(), slot - 2, 0.01);
  // Height is count / countScale × (baseline − top) = 2/2 × 140. y is then baseline − height = 20.
  EXPECT_EQ(today["height"], 140);
  EXPECT_EQ(today["y"], 20);
  // One success against a scale of 2 gives half of the 140-unit range.
  EXPECT_EQ(chart["bars"][28]["height"], 70);
  // A day with no successes gets a zero-height bar, so the array still holds all thirty bars.
  EXPECT_EQ(chart["bars"][1]["height"], 0);
  // Points at the slot centres, rounded: the largest mean at the top.
  EXPECT_EQ(chart["line"][29], (json{{"x", std::lround(40 + 29 * slot + slot / 2)}, {"y", 20}}));
  // y = 160 − 45/90 × 140 = 90.
  EXPECT_EQ(chart["line"][28], (json{{"x", std::lround(40 + 28 * slot + slot / 2)}, {"y", 160 - 70}}));  // 45 of 90 s
  // A mean of 0 sits on the baseline. x is lround(40 + 9.17), which is 49.
  EXPECT_EQ(chart["line"][0], (json{{"x", 49}, {"y", 160}}));
}

// Schedules seven jobs three hours apart and fills the 7-day grid from runs on different days.
TEST(Dashboard, UpcomingRunsAndSevenDayGrid) {
  json jobs = json::array();
  // next_run_at is −1, 2, 5, 8, 11, 14 and 17 hours from NOW. Only job 1 gets a size that can be
  // read.
  for (int i = 0; i < 7; ++i) {
    jobs.push_back(job(std::to_string(i), i == 0 ? "netsis" : "folder",
                       {{"next_run_at", iso(NOW + hours(i * 3) - hours(1))}, {"last_run_size_bytes", i == 1 ? "1048576" : "x"}}));
  }
  // A disabled job is left out of the upcoming list but still gets a grid row.
  jobs[2]["enabled"] = false;
  jobs[3]["next_run_at"] = iso(NOW + hours(24) + seconds(1));  // beyond 24 h
  const auto f = figures(jobs, json::array({
                                   // Same job, same day: the first listed decides the cell.
                                   run("0", "failed", NOW - hours(2)),
                                   run("0", "success", NOW - hours(3)),
                                   run("1", "warning", NOW - hours(6 * 24)),
                                   run("1", "queued", NOW - hours(24)),
                               }));
  const auto& rows = f["upcoming"]["rows"];
  // Five rows remain once disabled job 2 and job 3, which is more than 24 h away, are dropped.
  ASSERT_EQ(rows.size(), 5U);
  std::vector<std::string> ids;
  for (const auto& row : rows) ids.push_back(row["id"]);
  EXPECT_EQ(ids, (std::vector<std::string>{"0", "1", "4", "5", "6"}));  // the past one included
  // A netsis job gets the "N" badge in pink.
  EXPECT_EQ(rows[0]["badge"], (json{{"icon", "N"}, {"tone", "pink"}}));
  // 1048576 bytes is exactly 1.0 MB.
  EXPECT_EQ(rows[1]["size"], "1.0 MB");
  EXPECT_EQ(rows[2]["size"], "—");  // not a whole number

  const auto& grid = f["grid"];
  // The grid counts all seven jobs, including the disabled one and the one scheduled later.
  EXPECT_EQ(grid["subtitle"], "7 görev × 7 gün");
  EXPECT_EQ(grid["days"].front(), "2026-06-04");
  EXPECT_EQ(grid["days"].back(), "2026-06-10");
  // Both of job 0's runs fall on 2026-06-10 in UTC. The failure is listed first, so the cell shows
  // "fail" rather than "ok".
  EXPECT_EQ(grid["rows"][0]["cells"][6], (json{{"day", "2026-06-10"}, {"level", "fail"}, {"tooltip", "2026-06-10 — fail"}}));
  // Six days back is 2026-06-04, the first of the seven columns.
  EXPECT_EQ(grid["rows"][1]["cells"][0]["level"], "warn");
  // A queued run marks its day as "pending".
  EXPECT_EQ(grid["rows"][1]["cells"][5]["level"], "pending");
  // A day with no run for the job is "empty".
  EXPECT_EQ(grid["rows"][1]["cells"][6]["level"], "empty");
}

// Segments are ordered by size, largest first, and their widths are percentages of all readable
// bytes.
TEST(Dashboard, StorageSharesLabelFromEightPercent) {
  // 10 000 bytes: 799 (7.99 %) unlabelled, 800 (8.00 %) labelled.
  const json jobs = json::array({job("l", "logo"), job("m", "mikro"), job("f", "folder"), job("x", "weird")});
  const json runs = json::array({
      run("l", "success", NOW - hours(1), {{"bytes_uploaded", "799"}}),
      run("m", "success", NOW - hours(1), {{"bytes_uploaded", "800"}}),
      run("f", "success", NOW - hours(1), {{"bytes_uploaded", "8000"}}),
      run("x", "success", NOW - hours(1), {{"bytes_uploaded", "401"}}),
      run("x", "success", NOW - hours(2), {{"bytes_uploaded", json(nullptr)}}),
  });
  // The run whose bytes_uploaded is null adds nothing, so the total stays 10 000.
  auto f = figures(jobs, runs);
  auto& segments = f["storage"]["segments"];
  // 10 000 bytes in all with the other type's 401.
  ASSERT_EQ(segments.size(), 4U);
  // folder's 8000 of 10 000 bytes is 80.00 %.
  EXPECT_EQ(segments[0]["type"], "folder");
  EXPECT_EQ(segments[0]["width"], "80.00%");
  EXPECT_EQ(segments[0]["label"], "folder");
  EXPECT_EQ(segments[1]["type"], "mikro");
  EXPECT_EQ(segments[1]["width"], "8.00%");
  EXPECT_EQ(segments[1]["label"], "mikro");
  EXPECT_EQ(segments[2]["type"], "logo");
  // 799 bytes falls just under the 8 % label threshold, so the segment has no label.
  EXPECT_EQ(segments[2]["width"], "7.99%");
  EXPECT_TRUE(segments[2]["label"].is_null());
  // The tooltip still names the type and gives the exact byte count.
  EXPECT_EQ(segments[2]["tooltip"], "logo: 799 B");
  EXPECT_EQ(segments[3]["type"], "weird");
  // An unknown type falls back to the neutral colour.
  EXPECT_EQ(segments[3]["colour"], "#a3a3a3");
  // The list keeps the segments' order but uses the display label, where the segment label keeps
  // the raw type.
  EXPECT_EQ(f["storage"]["list"][1]["label"], "Mikro");
}

// Four cards in a fixed order. Each card's state comes from the matching job's last_run_status.
// With the local month as June, the dates read 26 and 15 Haziran.
TEST(Dashboard, TaxReturnCards) {
  const json jobs = json::array({job("l", "logo", {{"last_run_status", "success"}}),
                                 job("m", "mikro", {{"last_run_status", "failed"}}),
                                 job("e", "eta", {{"last_run_status", "failed"}})});
  const auto cards = figures(jobs, json::array())["tax"]["cards"];
  EXPECT_EQ(cards[0], (json{{"label", "KDV beyannamesi"}, {"date", "26 Haziran"}, {"state", "ok"},
                            {"hint", "✓ Logo Tiger yedeği güncel"}}));
  // A failed last run does not count as a backup, so the card stays pending.
  EXPECT_EQ(cards[1]["state"], "pending");
  EXPECT_EQ(cards[1]["hint"], "→ Mikro yedeği henüz yok");
  // An eta job warns whatever its last run did.
  EXPECT_EQ(cards[2], (json{{"label", "Geçici vergi"}, {"date", "15 Haziran"}, {"state", "warn"},
                            {"hint", "⚠ Eta yedeğini kontrol edin"}}));
  // No job feeds the fourth card, so it is pending.
  EXPECT_EQ(cards[3]["state"], "pending");
}

TEST(Dashboard, EmptyAccountAndGreeting) {
  // The user's name is empty, so the greeting uses the part of the email before the '@'.
  const auto f = figures(json::array(), json::array(), {{"name", ""}, {"email", "ayse@ornek.com.tr"}});
  // With no jobs the view shows the first-use hint.
  EXPECT_TRUE(f["welcome"].get<bool>());
  EXPECT_TRUE(f["alarm"].is_null());
  // Every figure shows "—" and its number or hint is null.
  EXPECT_EQ(f["kpis"], (json{{"active", 0},
                            {"success7d", {{"value", "—"}, {"percent", nullptr}}},
                            {"nextRun", {{"value", "—"}, {"hint", nullptr}}},
                            {"totalSize", "—"}}));
  EXPECT_TRUE(f["upcoming"]["rows"].empty());
  EXPECT_EQ(f["upcoming"]["empty"], "Sonraki 24 saatte yedek yok.");
  EXPECT_TRUE(f["grid"]["rows"].empty());
  EXPECT_EQ(f["grid"]["empty"], "Henüz görev yok.");
  EXPECT_TRUE(f["storage"]["segments"].empty());
  EXPECT_EQ(f["storage"]["empty"], "Henüz yedek alınmadı.");
  EXPECT_TRUE(f["activity"]["items"].empty());
  EXPECT_EQ(f["activity"]["empty"], "Henüz aktivite yok.");
  for (const auto& card : f["tax"]["cards"]) EXPECT_EQ(card["state"], "pending");
  // The count scale is 1, not 0, when there are no runs.
  EXPECT_EQ(f["trend"]["chart"]["countScale"], 1);
  EXPECT_EQ(f["header"]["title"], "👋 İyi günler ayse");

  // The local hour decides (Istanbul is UTC+3).
  const std::vector<std::pair<std::string, std::string>> greetings = {
      {"2026-06-10T02:59:00Z", "👋 İyi geceler Ayşe Yılmaz"},
      {"2026-06-10T03:00:00Z", "👋 Günaydın Ayşe Yılmaz"},
      {"2026-06-10T09:00:00Z", "👋 İyi günler Ayşe Yılmaz"},
      {"2026-06-10T15:00:00Z", "👋 İyi akşamlar Ayşe Yılmaz"},
  };
  // The cases fall at 05:59, 06:00, 12:00 and 18:00 local time, on either side of the greeting's
  // boundaries.
  for (const auto& [at, title] : greetings) {
    EXPECT_EQ(figures(json::array(), json::array(), {{"name", "Ayşe Yılmaz"}}, utcTime(at))["header"]["title"], title) << at;
  }
  // With a null user the title ends after the greeting.
  EXPECT_EQ(figures(json::array(), json::array())["header"]["title"], "👋 İyi günler");
}

}  // namespace
}  // namespace zelvora::figures
