/*
 * Wraps the backup-jobs endpoints around apiFetch. A path is a fixed prefix plus the job id
 * encoded as one segment and an optional tail such as "/runs", and list queries are appended by
 * toQueryString. Create and update bodies are checked against their schema before anything is
 * sent. Most replies are validated against a job or run record schema. Each call passes the
 * caller's access and cancel tokens through and returns any failure unchanged.
 */
#include "core/api/backup_jobs.h"

#include "core/api/auth.h"
#include "core/api/query_string.h"
#include "records/backup_jobs.h"

namespace zelvora::api {
namespace {

// The id is encoded before the tail is appended, so id "a/b" with "/pause" yields
// "/backup-jobs/a%2Fb/pause" and cannot reach another route.
std::string jobPath(std::string_view id, std::string_view tail = {}) {
  return "/backup-jobs/" + encodePathSegment(id) + std::string(tail);
}

std::expected<nlohmann::json, ApiFailure> sendBody(Method method, const std::string& path,
                                                   const records::Schema& bodySchema, const nlohmann::json& body,
                                                   const base::SecretBytes* accessToken,
                                                   const CancelToken* signal) {
  // A body that breaks the schema fails as InvalidRequest and is never sent; otherwise the
  // validated copy, not the caller's body, goes out.
  auto validBody = bodySchema.parse(body);
  if (!validBody) return std::unexpected(invalidRequestFrom(validBody.error()));
  // Create and update both expect a single job record back.
  return apiFetch(path,
                  {.method = method, .body = std::move(*validBody), .accessToken = accessToken, .signal = signal},
                  &records::backupJobSerializedSchema());
}

}  // namespace

std::string toQueryString(const ListBackupJobsQuery& query) {
  return QueryString{}
      .add("type", query.type)
      .add("status", query.status)
      .add("enabled", query.enabled)
      .add("tag", query.tag)
      .add("search", query.search)
      .add("limit", query.limit)
      .add("offset", query.offset)
      .toString();
}

std::string toQueryString(const ListBackupJobRunsQuery& query) {
  return QueryString{}
      .add("status", query.status)
      .add("from", query.from)
      .add("to", query.to)
      .add("limit", query.limit)
      .add("offset", query.offset)
      .toString();
}

std::expected<nlohmann::json, ApiFailure> listBackupJobs(const base::SecretBytes* accessToken,
                                                         const ListBackupJobsQuery& query,
                                                         const CancelToken* signal) {
  // The query text is appended to the path as it stands, since apiFetch joins paths as text.
  return apiFetch("/backup-jobs" + toQueryString(query), {.accessToken = accessToken, .signal = signal},
                  &records::listBackupJobsResponseSchema());
}

std::expected<nlohmann::json, ApiFailure> getBackupJob(const base::SecretBytes* accessToken, std::string_view id,
                                                       const CancelToken* signal) {
  return apiFetch(jobPath(id), {.accessToken = accessToken, .signal = signal}, &records::backupJobSerializedSchema());
}

std::expected<nlohmann::json, ApiFailure> createBackupJob(const base::SecretBytes* accessToken,
                                                          const nlohmann::json& body, const CancelToken* signal) {
  return sendBody(Method::Post, "/backup-jobs", records::createBackupJobBodySchema(), body, accessToken, signal);
}

std::expected<nlohmann::json, ApiFailure> updateBackupJob(const base::SecretBytes* accessToken, std::string_view id,
                                                          const nlohmann::json& body, const CancelToken* signal) {
  return sendBody(Method::Patch, jobPath(id), records::updateBackupJobBodySchema(), body, accessToken, signal);
}

std::expected<void, ApiFailure> deleteBackupJob(const base::SecretBytes* accessToken, std::string_view id,
                                                const CancelToken* signal) {
  // No schema, and the reply is discarded, so any 2xx reply, empty or not, counts as success.
  auto reply = apiFetch(jobPath(id), {.method = Method::Delete, .accessToken = accessToken, .signal = signal});
  if (!reply) return std::unexpected(std::move(reply.error()));
  return {};
}

std::expected<nlohmann::json, ApiFailure> pauseBackupJob(const base::SecretBytes* accessToken, std::string_view id,
                                                         const CancelToken* signal) {
  // Pause and resume post no body; the reply must match the job record schema.
  return apiFetch(jobPath(id, "/pause"), {.method = Method::Post, .accessToken = accessToken, .signal = signal},
                  &records::backupJobSerializedSchema());
}

std::expected<nlohmann::json, ApiFailure> resumeBackupJob(const base::SecretBytes* accessToken, std::string_view id,
                                                          const CancelToken* signal) {
  return apiFetch(jobPath(id, "/resume"), {.method = Method::Post, .accessToken = accessToken, .signal = signal},
                  &records::backupJobSerializedSchema());
}

std::expected<nlohmann::json, ApiFailure> runBackupJob(const base::SecretBytes* accessToken, std::string_view id,
                                                       std::string_view triggeredBy, const CancelToken* signal) {
  // Only "dry_run" passes through; any other value, such as "" or "schedule", is sent as "manual".
  // This body is not checked by a schema.
  const nlohmann::json body{{"triggeredBy", triggeredBy == "dry_run" ? "dry_run" : "manual"}};
  return apiFetch(jobPath(id, "/run"),
                  {.method = Method::Post, .body = body, .accessToken = accessToken, .signal = signal},
                  &records::backupJobRunSerializedSchema());
}

std::expected<nlohmann::json, ApiFailure> listBackupJobRuns(const base::SecretBytes* accessToken,
                                                            std::string_view id, const ListBackupJobRunsQuery& query,
                                                            const CancelToken* signal) {
  // The query follows the "/runs" tail: id "j1" gives "/backup-jobs/j1/runs" followed by the query
  // text.
  return apiFetch(jobPath(id, "/runs") + toQueryString(query), {.accessToken = accessToken, .signal = signal},
                  &records::listBackupJobRunsResponseSchema());
}

std::expected<nlohmann::json, ApiFailure> listAccountBackupJobRuns(const base::SecretBytes* accessToken,
                                                                   const ListBackupJobRunsQuery& query,
                                                                   const CancelToken* signal) {
  // Here the slashes are literal, unlike an id's, so this call and getBackupJob with id
  // "account/runs" reach different targets.
  return apiFetch("/backup-jobs/account/runs" + toQueryString(query), {.accessToken = accessToken, .signal = signal},
                  &records::listBackupJobRunsResponseSchema());
}

std::expected<nlohmann::json, ApiFailure> getBackupJobsPresets(const CancelToken* signal) {
  // No token and no schema: the presets reply is returned as parsed, without validation.
  return apiFetch("/backup-jobs/presets", {.signal = signal});
}

}  // namespace zelvora::api
