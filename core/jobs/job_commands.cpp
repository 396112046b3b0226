/*
 * Carries the page's backup-job commands to the service API and shapes the replies into page JSON
 * through the figures helpers. checked() turns every API failure into a base error, and list
 * replies are read from a "data" array and a "total" count. A job's detail combines the job, its
 * newest page of runs and a year of runs read page by page. Dates are drawn in the zone chosen by
 * displayZone.
 */
#include "core/jobs/job_commands.h"

#include <date/tz.h>

#include "core/api/backup_jobs.h"
#include "core/figures/job_figures.h"
#include "core/jobs/wizard.h"

namespace zelvora::jobs {

using nlohmann::json;

namespace {

// The year's runs are read in pages of the service's largest size, up to a
// bound that a year of hourly runs stays under.
constexpr int YEAR_PAGE = 500;
constexpr int YEAR_PAGES_MAX = 20;

// A missing, non-string or empty filter value means no filter.
std::optional<std::string> filter(const json& filters, const char* name) {
  const auto it = filters.find(name);
  if (it == filters.end() || !it->is_string()) return std::nullopt;
  auto text = it->get<std::string>();
  if (text.empty()) return std::nullopt;
  return text;
}

template <typename T>
base::Result<T> checked(std::expected<T, api::ApiFailure> reply) {
  if (!reply) return base::fail(api::toError(reply.error()));
  return std::move(*reply);
}

base::Result<void> checked(std::expected<void, api::ApiFailure> reply) {
  if (!reply) return base::fail(api::toError(reply.error()));
  return {};
}

// Anything other than an object with a "data" array reads as no entries rather than as an error.
json runsOf(const json& page) {
  return page.is_object() && page.contains("data") && page["data"].is_array() ? page["data"] : json::array();
}

// The runs started in the last 366 days (a day more than the grid, for the
// zones ahead of UTC), newest first; null when they cannot be read.
json yearOfRuns(const base::SecretBytes* token, std::string_view id, std::chrono::system_clock::time_point now) {
  json all = json::array();
  // The offset is the count gathered so far. For example, with total 730, page 0 reads 500, page 1
  // reads 230 at offset 500, and the loop stops once 730 ≥ total. At most 20 × 500 = 10,000 runs
  // are read.
  for (int page = 0; page < YEAR_PAGES_MAX; ++page) {
    api::ListBackupJobRunsQuery query{.from = now - std::chrono::days(366),
                                      .limit = YEAR_PAGE,
                                      .offset = static_cast<std::int64_t>(all.size())};
    auto reply = api::listBackupJobRuns(token, id, query);
    // A failure on the first page gives null; a later failure keeps the runs already gathered.
    if (!reply) return page == 0 ? json(nullptr) : all;
    const auto runs = runsOf(*reply);
    for (const auto& run : runs) all.push_back(run);
    const auto total = reply->value("total", static_cast<std::int64_t>(0));
    // An empty page also stops the loop, and a reply without "total" counts as 0, so it ends after
    // one page.
    if (runs.empty() || static_cast<std::int64_t>(all.size()) >= total) break;
  }
  return all;
}

}  // namespace

// Falls back from the named zone to the machine's zone and then to UTC; locate_zone throws for a
// name it does not know.
const date::time_zone& displayZone(std::string_view name) {
  if (!name.empty()) {
    try {
      return *date::locate_zone(name);
    } catch (const std::exception&) {
      // An unknown name: the machine's own zone below.
    }
  }
  try {
    return *date::current_zone();
  } catch (const std::exception&) {
    return *date::locate_zone("UTC");
  }
}

base::Result<json> listJobs(const base::SecretBytes* token, const json& filters) {
  // A non-object filter set is treated as no filters.
  const json given = filters.is_object() ? filters : json::object();
  api::ListBackupJobsQuery query{.type = filter(given, "type"),
                                 .status = filter(given, "status"),
                                 .tag = filter(given, "tag"),
                                 .search = filter(given, "search"),
                                 .limit = LIST_LIMIT};
  auto reply = checked(api::listBackupJobs(token, query));
  if (!reply) return base::fail(std::move(reply.error()));
  const auto jobs = runsOf(*reply);
  json rows = json::array();
  for (const auto& job : jobs) rows.push_back(figures::jobRow(job));
  return json{{"rows", std::move(rows)},
              {"total", reply->value("total", static_cast<std::int64_t>(0))},
              {"summary", figures::jobsSummary(jobs)}};
}

base::Result<json> jobDetail(const base::SecretBytes* token, std::string_view id,
                             std::chrono::system_clock::time_point now, const date::time_zone& zone) {
  auto job = checked(api::getBackupJob(token, id));
  if (!job) return base::fail(std::move(job.error()));
  auto runs = api::listBackupJobRuns(token, id, {.limit = RUNS_PAGE});
  // A failed read of the newest runs does not fail the detail; null is passed instead.
  const json newest = runs ? std::move(*runs) : json(nullptr);
  return figures::jobDetail(*job, newest, yearOfRuns(token, id, now), now, zone);
}

base::Result<json> jobRuns(const base::SecretBytes* token, std::string_view id, std::int64_t offset,
                           std::int64_t limit) {
  // Out-of-range values are clamped: a negative offset becomes 0, and a limit of 0 or 1000 becomes
  // RUNS_PAGE.
  if (offset < 0) offset = 0;
  if (limit < 1 || limit > 500) limit = RUNS_PAGE;
  auto page = checked(api::listBackupJobRuns(token, id, {.limit = limit, .offset = offset}));
  if (!page) return base::fail(std::move(page.error()));
  json entries = json::array();
  for (const auto& run : runsOf(*page)) entries.push_back(figures::runEntry(run));
  return json{{"entries", std::move(entries)},
              {"offset", offset},
              {"total", page->value("total", static_cast<std::int64_t>(0))}};
}

base::Result<json> createJob(const base::SecretBytes* token, const json& form) {
  // A form that does not build a body fails here, before any call to the service.
  auto body = buildBody(form);
  if (!body) return base::fail(std::move(body.error()));
  return checked(api::createBackupJob(token, *body));
}

base::Result<json> updateJob(const base::SecretBytes* token, std::string_view id, const json& form) {
  auto body = buildUpdateBody(form);
  if (!body) return base::fail(std::move(body.error()));
  return checked(api::updateBackupJob(token, id, *body));
}

base::Result<json> editForm(const base::SecretBytes* token, std::string_view id) {
  auto job = checked(api::getBackupJob(token, id));
  if (!job) return base::fail(std::move(job.error()));
  return formFromJob(*job);
}

base::Result<void> deleteJob(const base::SecretBytes* token, std::string_view id) {
  return checked(api::deleteBackupJob(token, id));
}

base::Result<json> pauseJob(const base::SecretBytes* token, std::string_view id) {
  return checked(api::pauseBackupJob(token, id));
}

base::Result<json> resumeJob(const base::SecretBytes* token, std::string_view id) {
  return checked(api::resumeBackupJob(token, id));
}

base::Result<json> runJob(const base::SecretBytes* token, std::string_view id, bool dryRun) {
  // The run is sent with the trigger "dry_run" for a dry run and "manual" otherwise.
  return checked(api::runBackupJob(token, id, dryRun ? "dry_run" : "manual"));
}

}  // namespace zelvora::jobs
