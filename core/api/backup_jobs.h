// Backup jobs and their runs on the service: "/backup-jobs" and below.
//
// Records come back validated and stripped (backupJobSerializedSchema,
// backupJobRunSerializedSchema and the list envelopes {data, total}); bodies
// are validated before sending, which also fills their defaults (enabled true,
// status "active", timezone "Europe/Istanbul" …), and a body that breaks a rule
// fails with InvalidRequest and sends nothing. Identifiers are URL-encoded
// into the path, so an identifier cannot reach another resource.
//
// Threads: blocking; call from worker threads (see api_fetch.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/api/api_fetch.h"

namespace zelvora::api {

// Query of the jobs list; absent fields are left out of the query string,
// the others are written in this order.
struct ListBackupJobsQuery {
  std::optional<std::string> type{};    // job type
  std::optional<std::string> status{};  // job status
  std::optional<bool> enabled{};
  std::optional<std::string> tag{};
  std::optional<std::string> search{};
  std::optional<std::int64_t> limit{};   // 1..200
  std::optional<std::int64_t> offset{};  // >= 0
};

// Query of a runs list; from/to are written as ISO 8601 in UTC.
struct ListBackupJobRunsQuery {
  std::optional<std::string> status{};  // run status
  std::optional<std::chrono::system_clock::time_point> from{};
  std::optional<std::chrono::system_clock::time_point> to{};
  std::optional<std::int64_t> limit{};   // 1..500
  std::optional<std::int64_t> offset{};  // >= 0
};

// The query strings of the list calls ("" when nothing is set).
std::string toQueryString(const ListBackupJobsQuery& query);
std::string toQueryString(const ListBackupJobRunsQuery& query);

// GET "/backup-jobs" + query: {data: [job], total}.
std::expected<nlohmann::json, ApiFailure> listBackupJobs(const base::SecretBytes* accessToken,
                                                         const ListBackupJobsQuery& query = {},
                                                         const CancelToken* signal = nullptr);
// GET "/backup-jobs/" + id: the job record.
std::expected<nlohmann::json, ApiFailure> getBackupJob(const base::SecretBytes* accessToken, std::string_view id,
                                                       const CancelToken* signal = nullptr);
// POST "/backup-jobs" with a createBackupJobBodySchema body: the new job.
std::expected<nlohmann::json, ApiFailure> createBackupJob(const base::SecretBytes* accessToken,
                                                          const nlohmann::json& body,
                                                          const CancelToken* signal = nullptr);
// PATCH "/backup-jobs/" + id with an updateBackupJobBodySchema body (only the
// fields given are sent): the updated job.
std::expected<nlohmann::json, ApiFailure> updateBackupJob(const base::SecretBytes* accessToken, std::string_view id,
                                                          const nlohmann::json& body,
                                                          const CancelToken* signal = nullptr);
// DELETE "/backup-jobs/" + id; any 2xx is success, the reply is not read.
std::expected<void, ApiFailure> deleteBackupJob(const base::SecretBytes* accessToken, std::string_view id,
                                                const CancelToken* signal = nullptr);
// POST ".../pause" and ".../resume": the updated job.
std::expected<nlohmann::json, ApiFailure> pauseBackupJob(const base::SecretBytes* accessToken, std::string_view id,
                                                         const CancelToken* signal = nullptr);
std::expected<nlohmann::json, ApiFailure> resumeBackupJob(const base::SecretBytes* accessToken, std::string_view id,
                                                          const CancelToken* signal = nullptr);
// POST ".../run" with {triggeredBy}: "dry_run" when asked for, else "manual".
// Gives the new run record.
std::expected<nlohmann::json, ApiFailure> runBackupJob(const base::SecretBytes* accessToken, std::string_view id,
                                                       std::string_view triggeredBy = "manual",
                                                       const CancelToken* signal = nullptr);
// GET "/backup-jobs/" + id + "/runs" + query: {data: [run], total}.
std::expected<nlohmann::json, ApiFailure> listBackupJobRuns(const base::SecretBytes* accessToken,
                                                            std::string_view id,
                                                            const ListBackupJobRunsQuery& query = {},
                                                            const CancelToken* signal = nullptr);
// GET "/backup-jobs/account/runs" + query: the account's runs over all jobs.
std::expected<nlohmann::json, ApiFailure> listAccountBackupJobRuns(const base::SecretBytes* accessToken,
                                                                   const ListBackupJobRunsQuery& query = {},
                                                                   const CancelToken* signal = nullptr);
// GET "/backup-jobs/presets", without a token; the catalogue as it comes
// ({types, erp, generic}), not validated.
std::expected<nlohmann::json, ApiFailure> getBackupJobsPresets(const CancelToken* signal = nullptr);

}  // namespace zelvora::api
