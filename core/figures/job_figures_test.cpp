// The job views' figures against tables of cases: sizes, durations, schedule
// labels, the list's summary cards, the detail's figures and history, the
// activity grid and the declaration-season notice.
#include <gtest/gtest.h>

#include <date/tz.h>
#include <fmt/format.h>

#include <set>

#include "base/testing/utc_time.h"
#include "core/figures/heatmap.h"
#include "core/figures/job_figures.h"
#include "core/figures/job_labels.h"

namespace zelvora::figures {
namespace {

using nlohmann::json;
using base::testing::utcTime;

const date::time_zone& istanbul() { return *date::locate_zone("Europe/Istanbul"); }
const date::time_zone& utc() { return *date::locate_zone("UTC"); }

json run(const std::string& startedAt, const std::string& status, json extra = json::object()) {
  json r = {{"id", "run-" + startedAt}, {"started_at", startedAt}, {"status", status}, {"triggered_by", "schedule"}};
  r.update(extra);
  return r;
}

TEST(JobLabels, SizesAndDurations) {
  const std::vector<std::pair<json, std::string>> sizes = {
      {nullptr, "—"},           {"", "—"},           {"12.5", "12.5"},          {"-3", "-3"},
      {"0", "0 B"},             {"1023", "1023 B"},  {"1024", "1.0 KB"},        {"1048576", "1.0 MB"},
      {"1572864", "1.5 MB"},    {"1073741824", "1.00 GB"}, {5368709120ULL, "5.00 GB"},
      {"99999999999999999999999", "99999999999999999999999"},
  };
  for (const auto& [input, expected] : sizes) EXPECT_EQ(formatBytes(input), expected) << input.dump();

  const std::vector<std::pair<json, std::string>> durations = {
      {nullptr, "—"}, {0, "—"},      {-5, "—"},       {59, "59 sn"},     {1, "1 sn"},
      {61, "1 dk"},   {89, "1 dk"},  {90, "2 dk"},    {3569, "59 dk"},   {3570, "1.0 sa"},
      {3600, "1.0 sa"}, {5400, "1.5 sa"}, {"60", "—"},
  };
  for (const auto& [input, expected] : durations) EXPECT_EQ(formatSeconds(input), expected) << input.dump();
}

TEST(JobLabels, ScheduleLabelsAndBadges) {
  const std::vector<std::pair<json, std::string>> schedules = {
      {{{"cron", "0 0 22 * * *"}}, "Her gün 22:00"},
      {{{"cron", "0 0 22 * * 1-5"}}, "Hafta içi 22:00"},
      {{{"cron", "0 0 */6 * * *"}}, "Her 6 saatte"},
      {{{"cron", "0 0 8 * * 1"}}, "Her pazartesi 08:00"},
      // A quick choice of the wizard without a label of its own shows as written.
      {{{"cron", "0 0 * * * *"}}, "0 0 * * * *"},
      {{{"timezone", "Europe/Istanbul"}}, "—"},
      {"0 0 22 * * *", "—"},
      {nullptr, "—"},
  };
  for (const auto& [input, expected] : schedules) EXPECT_EQ(describeSchedule(input), expected) << input.dump();

  EXPECT_EQ(typeBadge("logo"), (json{{"icon", "L"}, {"tone", "pink"}}));
  EXPECT_EQ(typeBadge("nonsense"), typeBadge("folder"));
  EXPECT_EQ(jobStatusBadge("paused"), (json{{"status", "paused"}, {"tone", "grey"}, {"labelled", true}}));
  EXPECT_EQ(jobStatusBadge("archived"), (json{{"status", "archived"}, {"tone", "grey"}, {"labelled", false}}));
  // The list names only three run statuses; the detail all six.
  EXPECT_FALSE(runStatusBadge("running", true)["labelled"].get<bool>());
  EXPECT_TRUE(runStatusBadge("running")["labelled"].get<bool>());
  EXPECT_EQ(runStatusBadge("failed", true)["tone"], "red");
}

json job(json fields) {
  json j = {{"id", "job-1"},  {"name", "Logo"},  {"type", "logo"},       {"status", "active"},
            {"enabled", true}, {"sources", json::array({json::object()})}, {"schedule", {{"cron", "0 0 22 * * *"}}},
            {"run_count_total", 0}, {"run_count_success", 0}, {"last_run_size_bytes", nullptr}, {"next_run_at", nullptr}};
  if (fields.is_object()) j.update(fields);
  return j;
}

TEST(JobsSummary, Cards) {
  // No rows: nothing to count, and an empty sum is "0 B".
  EXPECT_EQ(jobsSummary(json::array()),
            (json{{"active", 0}, {"success", {{"text", "—"}, {"percent", nullptr}}}, {"nextRun", nullptr},
                  {"totalSize", "0 B"}}));

  const json rows = json::array({
      job({{"name", "A"}, {"run_count_total", 3}, {"run_count_success", 2}, {"last_run_size_bytes", "1048576"},
           {"next_run_at", "2026-06-02T19:00:00.000Z"}}),
      job({{"name", "B"}, {"run_count_total", 1}, {"run_count_success", 1}, {"last_run_size_bytes", "12.5"},
           {"next_run_at", "2026-06-01T19:00:00.000Z"}}),
      // Paused: not active, and its next run (were there one) is not the next backup.
      job({{"name", "C"}, {"status", "paused"}, {"enabled", false}, {"last_run_size_bytes", "1048576"},
           {"next_run_at", "2026-05-01T19:00:00.000Z"}}),
  });
  const auto summary = jobsSummary(rows);
  EXPECT_EQ(summary["active"], 2);
  EXPECT_EQ(summary["success"], (json{{"text", "3 / 4"}, {"percent", 75}}));
  EXPECT_EQ(summary["nextRun"], (json{{"at", "2026-06-01T19:00:00.000Z"}, {"jobName", "B"}}));
  EXPECT_EQ(summary["totalSize"], "2.0 MB");  // "12.5" is not a whole number and is skipped

  // Rows without runs: "—" on the card, 0 % below it.
  EXPECT_EQ(jobsSummary(json::array({job({})}))["success"], (json{{"text", "—"}, {"percent", 0}}));
}

TEST(JobsSummary, Row) {
  const auto row = jobRow(job({{"type", "folder"}, {"last_run_status", "running"}, {"last_run_size_bytes", "1073741824"},
                               {"schedule", {{"cron", "0 0 * * * *"}}}, {"sources", "broken"}}));
  EXPECT_EQ(row["typeLabel"], "Folder");
  EXPECT_EQ(row["schedule"], "0 0 * * * *");
  EXPECT_EQ(row["size"], "1.00 GB");
  EXPECT_TRUE(row["sourceCount"].is_null());
  EXPECT_FALSE(row["lastRunStatus"]["labelled"].get<bool>());
  EXPECT_TRUE(jobRow(job({}))["lastRunStatus"].is_null());
}

TEST(JobDetail, FiguresOverTheFetchedRuns) {
  const auto now = utcTime("2026-06-10T12:00:00Z");
  const json runs = {{"data", json::array({
                                  run("2026-06-09T19:00:00.000Z", "success", {{"duration_sec", 61}, {"bytes_uploaded", "1048576"}}),
                                  run("2026-06-08T19:00:00.000Z", "failed", {{"duration_sec", 0}}),
                                  run("2026-06-07T19:00:00.000Z", "success", {{"duration_sec", 119}, {"bytes_uploaded", "x"}}),
                                  run("2026-06-06T19:00:00.000Z", "success", {{"bytes_uploaded", "1048576"}}),
                                  // Older than 30 days: outside the rate, inside the sums.
                                  run("2026-05-01T19:00:00.000Z", "failed", {{"duration_sec", 3600}}),
                              })},
                     {"total", 5}};
  const auto figures = detailFigures(job({{"run_count_total", 412}}), runs, now);
  EXPECT_EQ(figures["totalRuns"], 412);
  EXPECT_EQ(figures["successRate"], (json{{"text", "75%"}, {"successes", 3}, {"total", 4}}));
  EXPECT_EQ(figures["avgDuration"], "21 dk");  // (61 + 119 + 3600) / 3 s
  EXPECT_EQ(figures["totalSize"], "2.0 MB");

  // No run within 30 days: both parts of the rate are "—" on the page.
  const auto none = detailFigures(job({}), json::array(), now);
  EXPECT_TRUE(none["successRate"].is_null());
  EXPECT_EQ(none["avgDuration"], "—");
  EXPECT_EQ(none["totalSize"], "0 B");
}

TEST(JobDetail, HistoryShowsTwentyOfTheFetchedRuns) {
  const auto now = utcTime("2026-06-26T09:00:00Z");
  json runs = json::array();
  for (int i = 0; i < 21; ++i) {
    runs.push_back(run(fmt::format("2026-06-{:02}T19:00:00.000Z", 25 - i), i == 0 ? "failed" : "success",
                       i == 0 ? json{{"error_code", "SOURCE_UNAVAILABLE"}, {"error_message", "Kaynak yok"}} : json::object()));
  }
  const auto detail = jobDetail(job({{"run_count_success", 20}, {"retention", {{"keepLatest", 14}}}}),
                                {{"data", runs}, {"total", 300}}, runs, now, istanbul());
  const auto& history = detail["history"];
  EXPECT_EQ(history["entries"].size(), 20u);
  EXPECT_EQ(history["shown"], 20);
  EXPECT_EQ(history["rest"].size(), 1u);
  EXPECT_EQ(history["fetched"], 21);
  EXPECT_EQ(history["total"], 300);
  EXPECT_TRUE(history["more"].get<bool>());
  EXPECT_EQ(history["entries"][0]["errorCode"], "SOURCE_UNAVAILABLE");
  EXPECT_EQ(history["entries"][0]["status"]["tone"], "red");
  EXPECT_TRUE(history["entries"][0]["duration"].is_null());
  EXPECT_EQ(detail["storage"], (json{{"snapshots", 20}, {"totalSize", "0 B"}, {"fillPercent", 100}}));
  EXPECT_EQ(detail["settings"]["retentionLatest"], 14);
  // The 26th (local) is past the declaration season.
  EXPECT_FALSE(detail["notice"].get<bool>());

  // A runs list that could not be read: no entries, figures from no runs.
  const auto failed = jobDetail(job({}), nullptr, nullptr, now, istanbul());
  EXPECT_EQ(failed["history"]["entries"], json::array());
  EXPECT_FALSE(failed["history"]["more"].get<bool>());
  EXPECT_EQ(failed["heatmap"]["cells"].size(), 365u);
}

TEST(JobDetail, DeclarationSeasonByLocalDay) {
  const std::vector<std::tuple<std::string, bool>> cases = {
      {"2026-06-01T00:30:00Z", true},   // the 1st in Istanbul (03:30)
      {"2026-06-25T20:59:00Z", true},   // 23:59 on the 25th
      {"2026-06-25T21:00:00Z", false},  // 00:00 on the 26th in Istanbul, still the 25th in UTC
      {"2026-06-30T12:00:00Z", false},
      {"2026-05-31T22:00:00Z", true},   // 01:00 on 1 June
  };
  for (const auto& [at, shown] : cases) EXPECT_EQ(declarationSeason(utcTime(at), istanbul()), shown) << at;
}

TEST(Heatmap, LevelsCountsAndDates) {
  const auto now = utcTime("2026-06-10T12:00:00Z");
  const json runs = json::array({
      // One failure among three successes: a failed cell counting the failure.
      run("2026-06-10T08:00:00.000Z", "success"), run("2026-06-10T09:00:00.000Z", "failed"),
      run("2026-06-10T10:00:00.000Z", "success"), run("2026-06-10T11:00:00.000Z", "success"),
      // Only cancelled and running: nothing to show.
      run("2026-06-09T19:00:00.000Z", "cancelled"), run("2026-06-09T20:00:00.000Z", "running"),
      // Warnings win over successes.
      run("2026-06-08T19:00:00.000Z", "warning"), run("2026-06-08T20:00:00.000Z", "success"),
      // Five successes: the darkest level, the real count.
      run("2026-06-07T01:00:00.000Z", "success"), run("2026-06-07T02:00:00.000Z", "success"),
      run("2026-06-07T03:00:00.000Z", "success"), run("2026-06-07T04:00:00.000Z", "success"),
      run("2026-06-07T05:00:00.000Z", "success"),
      // 23:30 UTC is already the 6th in Istanbul; it stays on the 5th.
      run("2026-06-05T23:30:00.000Z", "success"),
      // A year and a day ago: outside the grid.
      run("2025-06-10T10:00:00.000Z", "failed"),
  });
  const auto grid = buildHeatmap(runs, now, istanbul());
  const auto& cells = grid["cells"];
  ASSERT_EQ(cells.size(), 365u);
  EXPECT_EQ(cells[0]["date"], "2025-06-11");
  const auto cell = [&](int back) { return cells[364 - back]; };
  EXPECT_EQ(cell(0), (json{{"date", "2026-06-10"}, {"level", "fail"}, {"count", 1}, {"tooltip", "2026-06-10 — 1 yedek (hata)"}}));
  EXPECT_EQ(cell(1), (json{{"date", "2026-06-09"}, {"level", "0"}, {"count", 0}, {"tooltip", "2026-06-09 — 0 yedek (kayıt yok)"}}));
  EXPECT_EQ(cell(2)["level"], "warn");
  EXPECT_EQ(cell(2)["tooltip"], "2026-06-08 — 1 yedek (uyarı)");
  EXPECT_EQ(cell(3)["level"], "4");
  EXPECT_EQ(cell(3)["count"], 5);
  EXPECT_EQ(cell(4)["level"], "0");
  EXPECT_EQ(cell(5)["date"], "2026-06-05");
  EXPECT_EQ(cell(5)["tooltip"], "2026-06-05 — 1 yedek (başarılı)");
  EXPECT_EQ(grid["successDays"], 2);
  EXPECT_EQ(grid["warnDays"], 1);
  EXPECT_EQ(grid["failDays"], 1);
}

TEST(Heatmap, TodayIsTheUtcDateOfNow) {
  // 01:00 on the 11th in Istanbul is 22:00 on the 10th in UTC: the last cell
  // is the 10th, and every date appears once.
  const auto grid = buildHeatmap(json::array(), utcTime("2026-06-10T22:00:00Z"), istanbul());
  EXPECT_EQ(grid["cells"][364]["date"], "2026-06-10");
  std::set<std::string> dates;
  for (const auto& c : grid["cells"]) dates.insert(c["date"].get<std::string>());
  EXPECT_EQ(dates.size(), 365u);
  EXPECT_EQ(buildHeatmap(json::array(), utcTime("2026-06-10T22:00:00Z"), utc())["cells"][364]["date"], "2026-06-10");
}

}  // namespace
}  // namespace zelvora::figures
