// What the job views ask of the core: the jobs list with its summary, one
// job's detail with its figures and activity grid, its runs page by page,
// and the changes (create, update, delete, pause, resume, run now, dry run).
// Each call goes to the service with the session's token and gives the page
// finished figures (core/figures) or a base::Error: the service's code and
// message for a refusal, VALIDATION_ERROR with the validator's text for a
// body that breaks its record (nothing is sent), the wizard's own codes for
// its checks (core/jobs/wizard.h).
//
// Threads: blocking (service calls); call from worker threads only.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/secret_bytes.h"

namespace date {
class time_zone;
}

namespace zelvora::jobs {

// How many jobs the list shows, and how many runs the detail reads first.
inline constexpr int LIST_LIMIT = 50;
inline constexpr int RUNS_PAGE = 50;

// The zone of an IANA name the page sent; else the machine's zone; else UTC.
const date::time_zone& displayZone(std::string_view name);

// {search, type, status, tag}: each left out of the query when empty.
// Gives {rows: [row], total, summary}.
base::Result<nlohmann::json> listJobs(const base::SecretBytes* token, const nlohmann::json& filters);

// The job, the newest page of its runs and the runs of the last year:
// figures::jobDetail of them. The job must load; a runs list that cannot be
// read counts as no runs.
base::Result<nlohmann::json> jobDetail(const base::SecretBytes* token, std::string_view id,
                                       std::chrono::system_clock::time_point now, const date::time_zone& zone);

// One page of runs from `offset`: {entries: [runEntry], offset, total}.
base::Result<nlohmann::json> jobRuns(const base::SecretBytes* token, std::string_view id, std::int64_t offset,
                                     std::int64_t limit = RUNS_PAGE);

// The wizard's form -> buildBody / buildUpdateBody -> the service: the job.
base::Result<nlohmann::json> createJob(const base::SecretBytes* token, const nlohmann::json& form);
base::Result<nlohmann::json> updateJob(const base::SecretBytes* token, std::string_view id,
                                       const nlohmann::json& form);
// The stored job as the wizard's form.
base::Result<nlohmann::json> editForm(const base::SecretBytes* token, std::string_view id);

base::Result<void> deleteJob(const base::SecretBytes* token, std::string_view id);
base::Result<nlohmann::json> pauseJob(const base::SecretBytes* token, std::string_view id);
base::Result<nlohmann::json> resumeJob(const base::SecretBytes* token, std::string_view id);
// A run of the job, "manual" or "dry_run": the new run record as the service
// made it. Carrying it out is the scheduler's; it is never reported here as
// finished.
base::Result<nlohmann::json> runJob(const base::SecretBytes* token, std::string_view id, bool dryRun);

}  // namespace zelvora::jobs
