/*
 * Builds the figures that the jobs list and a job's detail page show, from the service's job and
 * run records. Small readers take members tolerantly, giving empty text, null or zero for a
 * missing or wrong-typed value, and byte totals add with a clamp instead of wrapping. jobDetail
 * assembles the detail from runEntry rows, detailFigures, buildHeatmap over the year's runs,
 * jobDrill and the job's own settings. A run list may be a plain array or a page object with data
 * and total.
 */
#include "core/figures/job_figures.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <limits>
#include <optional>
#include <string>

#include <date/date.h>
#include <date/tz.h>

#include "core/figures/drill_figure.h"
#include "core/figures/heatmap.h"
#include "core/figures/job_labels.h"
#include "records/date_time.h"

namespace zelvora::figures {

using nlohmann::json;

namespace {

std::string textOf(const json& record, const char* name) {
  const auto it = record.find(name);
  return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

json member(const json& record, const char* name) {
  const auto it = record.find(name);
  return it == record.end() ? json(nullptr) : *it;
}

json textOrNull(const json& record, const char* name) {
  const auto it = record.find(name);
  return it != record.end() && it->is_string() ? *it : json(nullptr);
}

// Only integer numbers count; a missing member, a float or a numeric text gives 0.
std::int64_t countOf(const json& record, const char* name) {
  const auto it = record.find(name);
  return it != record.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

// Null rather than 0 when the job has no sources list, so an unknown count is not shown as none.
json sourceCount(const json& job) {
  const auto it = job.find("sources");
  if (it == job.end() || !it->is_array()) return nullptr;
  return it->size();
}

// Clamps at the largest value instead of wrapping, so a huge sum cannot turn small.
std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// Builds the instant from the parsed fields and folds the offset into the minutes: 22:05+03:00
// gives 22 h plus 5 − 180 minutes, which is 19:05 UTC. Null for a non-string or a text that does
// not parse.
std::optional<std::chrono::system_clock::time_point> instantOf(const json& text) {
  if (!text.is_string()) return std::nullopt;
  const auto parsed = records::parseIsoDateTime(text.get_ref<const std::string&>(), false);
  if (!parsed) return std::nullopt;
  const auto day = date::sys_days(date::year(parsed->year) / date::month(parsed->month) / date::day(parsed->day));
  return std::chrono::time_point_cast<std::chrono::system_clock::duration>(
      day + std::chrono::hours(parsed->hour) + std::chrono::minutes(parsed->minute - parsed->offsetMinutes) +
      std::chrono::seconds(parsed->second) + std::chrono::milliseconds(parsed->millisecond));
}

// Anything other than a bare array or a page object with a data array reads as a static empty
// array, so the returned reference can always be iterated.
const json& runList(const json& runs) {
  static const json EMPTY = json::array();
  if (runs.is_array()) return runs;
  if (runs.is_object()) {
    const auto it = runs.find("data");
    if (it != runs.end() && it->is_array()) return *it;
  }
  return EMPTY;
}

// Non-string entries are dropped, and a missing or non-array tags member gives an empty list.
json tagList(const json& job) {
  json tags = json::array();
  const auto it = job.find("tags");
  if (it == job.end() || !it->is_array()) return tags;
  for (const auto& tag : *it) {
    if (tag.is_string()) tags.push_back(tag);
  }
  return tags;
}

// The latest-snapshot count of a stored retention: the wizard sends
// keepLatest; a service that rewrites it may answer keep_latest.
json retentionLatest(const json& job) {
  const auto retention = member(job, "retention");
  if (!retention.is_object()) return nullptr;
  for (const char* name : {"keepLatest", "keep_latest"}) {
    const auto it = retention.find(name);
    if (it != retention.end() && it->is_number_integer()) return *it;
  }
  return nullptr;
}

}  // namespace

// lastRunStatus is null unless the job carries a string last status; the type's label and badge
// both come from the same type text.
json jobRow(const json& job) {
  const auto type = textOf(job, "type");
  const auto lastStatus = member(job, "last_run_status");
  return {{"id", textOf(job, "id")},
          {"name", textOf(job, "name")},
          {"sourceCount", sourceCount(job)},
          {"type", type},
          {"typeLabel", capitalised(type)},
          {"typeBadge", typeBadge(type)},
          {"schedule", describeSchedule(member(job, "schedule"))},
          {"lastRunAt", textOrNull(job, "last_run_at")},
          {"lastRunStatus", lastStatus.is_string() ? runStatusBadge(lastStatus.get<std::string>(), true) : json(nullptr)},
          {"status", jobStatusBadge(textOf(job, "status"))},
          {"size", formatBytes(member(job, "last_run_size_bytes"))}};
}

// Active jobs are enabled ones with status active. The next run is the earliest next_run_at among
// enabled jobs, compared as text, which orders correctly only while all share the service's one
// UTC shape.
json jobsSummary(const json& jobs) {
  int active = 0;
  std::int64_t successes = 0, total = 0;
  std::uint64_t size = 0;
  json next = nullptr;
  std::string nextAt;
  const bool any = jobs.is_array() && !jobs.empty();
  if (jobs.is_array()) {
    for (const auto& job : jobs) {
      const bool enabled = job.value("enabled", false);
      if (enabled && textOf(job, "status") == "active") ++active;
      successes += countOf(job, "run_count_success");
      total += countOf(job, "run_count_total");
      if (auto bytes = wholeCount(member(job, "last_run_size_bytes"))) size = saturatingAdd(size, *bytes);
      const auto at = textOf(job, "next_run_at");
      if (enabled && !at.empty() && (nextAt.empty() || at < nextAt)) {
        nextAt = at;
        next = {{"at", at}, {"jobName", textOf(job, "name")}};
      }
    }
  }
  json success = {{"text", total == 0 ? std::string(NO_VALUE) : fmt::format("{} / {}", successes, total)},
                  {"percent", nullptr}};
  // The percent is set only when there are jobs; dividing by at least 1 makes zero recorded runs
  // 0% instead of a division by zero, and 43 of 50 rounds to 86.
  if (any) success["percent"] = std::llround(100.0 * static_cast<double>(successes) /
                                             static_cast<double>(std::max<std::int64_t>(1, total)));
  return {{"active", active}, {"success", std::move(success)}, {"nextRun", std::move(next)},
          {"totalSize", formatBytes(size)}};
}

// A duration shows only when positive; uploaded is dropped only when null or an empty text, so "0"
// still shows.
json runEntry(const json& run) {
  const auto duration = member(run, "duration_sec");
  const auto uploaded = member(run, "bytes_uploaded");
  const bool hasDuration = duration.is_number() && duration.get<double>() > 0;
  const bool hasUploaded = !uploaded.is_null() && !(uploaded.is_string() && uploaded.get<std::string>().empty());
  return {{"id", textOf(run, "id")},
          {"startedAt", textOrNull(run, "started_at")},
          {"duration", hasDuration ? json(formatSeconds(duration)) : json(nullptr)},
          {"status", runStatusBadge(textOf(run, "status"))},
          {"uploaded", hasUploaded ? json(formatBytes(uploaded)) : json(nullptr)},
          {"errorCode", textOrNull(run, "error_code")},
          {"errorMessage", textOrNull(run, "error_message")},
          {"triggeredBy", textOf(run, "triggered_by")}};
}

json detailFigures(const json& job, const json& runs, std::chrono::system_clock::time_point now) {
  const auto& list = runList(runs);
  // The success rate counts runs started within the last 30 days and not after now; the average
  // duration and the upload total take every run in the list.
  const auto since = now - std::chrono::hours(30 * 24);
  int recent = 0, recentSuccess = 0;
  double durationSum = 0;
  int durationCount = 0;
  std::uint64_t uploaded = 0;
  for (const auto& run : list) {
    if (!run.is_object()) continue;
    if (auto at = instantOf(member(run, "started_at")); at && *at >= since && *at <= now) {
      ++recent;
      if (textOf(run, "status") == "success") ++recentSuccess;
    }
    const auto duration = member(run, "duration_sec");
    if (duration.is_number() && duration.get<double>() > 0) {
      durationSum += duration.get<double>();
      ++durationCount;
    }
    if (auto bytes = wholeCount(member(run, "bytes_uploaded"))) uploaded = saturatingAdd(uploaded, *bytes);
  }
  json rate = nullptr;
  if (recent > 0) {
    // Rounded to the nearest percent: 19 of 20 gives "95%". Without a run in the window the rate
    // is null.
    rate = {{"text", fmt::format("{}%", std::llround(100.0 * recentSuccess / recent))},
            {"successes", recentSuccess},
            {"total", recent}};
  }
  const json average = durationCount > 0 ? json(std::llround(durationSum / durationCount)) : json(nullptr);
  return {{"totalRuns", countOf(job, "run_count_total")},
          {"successRate", std::move(rate)},
          {"avgDuration", formatSeconds(average)},
          {"totalSize", formatBytes(uploaded)}};
}

// True on local days 1 to 25 of the month in `zone`: now at 23:30 UTC on the 25th is already the
// 26th in Istanbul and gives false.
bool declarationSeason(std::chrono::system_clock::time_point now, const date::time_zone& zone) {
  const auto local = std::chrono::floor<date::days>(zone.to_local(now));
  const date::year_month_day ymd{local};
  const auto day = static_cast<unsigned>(ymd.day());
  return day >= 1 && day <= 25;
}

json jobDetail(const json& job, const json& runs, const json& yearRuns, std::chrono::system_clock::time_point now,
               const date::time_zone& zone) {
  const auto& list = runList(runs);
  const auto type = textOf(job, "type");
  const auto status = textOf(job, "status");
  const auto tags = tagList(job);

  json entries = json::array();
  json rest = json::array();
  for (const auto& run : list) {
    if (!run.is_object()) continue;
    (entries.size() < static_cast<std::size_t>(HISTORY_ENTRIES) ? entries : rest).push_back(runEntry(run));
  }
  const auto fetched = static_cast<std::int64_t>(list.size());
  std::int64_t total = fetched;
  // A page object's total counts only when larger than what was fetched, so the total never falls
  // below the rows held.
  if (runs.is_object()) total = std::max(total, countOf(runs, "total"));

  std::uint64_t uploaded = 0;
  for (const auto& run : list) {
    if (auto bytes = wholeCount(member(run, "bytes_uploaded"))) uploaded = saturatingAdd(uploaded, *bytes);
  }
  const auto sources = sourceCount(job);

  // The heatmap reads yearRuns, not runs. Storage fill is 5 points per fetched run, capped at 100:
  // 7 runs give 35, 20 or more give 100. "more" is true once the fetched runs exceed what entries
  // holds.
  return {
      {"job",
       {{"id", textOf(job, "id")},
        {"name", textOf(job, "name")},
        {"type", type},
        {"typeLabel", capitalised(type)},
        {"typeBadge", typeBadge(type)},
        {"status", jobStatusBadge(status)},
        {"paused", status == "paused"},
        {"sourceCount", sources},
        {"schedule", describeSchedule(member(job, "schedule"))},
        {"tags", tags}}},
      {"figures", detailFigures(job, runs, now)},
      {"heatmap", buildHeatmap(runList(yearRuns), now, zone)},
      {"history",
       {{"entries", entries},
        {"rest", rest},
        {"shown", entries.size()},
        {"fetched", fetched},
        {"total", total},
        {"more", fetched > HISTORY_ENTRIES}}},
      {"notice", declarationSeason(now, zone)},
      {"settings",
       {{"type", type},
        {"schedule", describeSchedule(member(job, "schedule"))},
        {"retentionLatest", retentionLatest(job)},
        {"tags", tags},
        {"nextRunAt", textOrNull(job, "next_run_at")},
        {"lastRunAt", textOrNull(job, "last_run_at")}}},
      {"storage",
       {{"snapshots", countOf(job, "run_count_success")},
        {"totalSize", formatBytes(uploaded)},
        {"fillPercent", std::min<std::int64_t>(100, 5 * fetched)}}},
      {"drill", jobDrill(job)},
  };
}

}  // namespace zelvora::figures
