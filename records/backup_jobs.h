// Records of backup jobs and their runs as the service keeps them: the job's
// parts (sources, schedule, retention, bandwidth, encryption, hooks), the
// create and update bodies (lower camel case), the job and run records
// (snake case), the list envelopes and queries, and the run bodies that the
// core sends while it carries out a scheduled run. The preset catalogue is in
// records/presets.h.
//
// Thread safety: schemas are built once and immutable; call from any thread.
#pragma once

#include <array>
#include <string_view>

#include "records/presets.h"
#include "records/schema.h"

namespace zelvora::records {

inline constexpr std::array<std::string_view, 11> BACKUP_JOB_TYPES = {
    "folder", "database", "logo", "mikro", "eta", "netsis", "imap", "pst", "system", "vm", "disk_image"};
inline constexpr std::array<std::string_view, 4> BACKUP_JOB_STATUSES = {"active", "paused", "error", "draft"};
inline constexpr std::array<std::string_view, 6> BACKUP_JOB_RUN_STATUSES = {"queued",  "running", "success",
                                                                            "warning", "failed",  "cancelled"};
inline constexpr std::array<std::string_view, 4> BACKUP_JOB_RUN_TRIGGERS = {"schedule", "manual", "dry_run",
                                                                            "api"};
// Statuses a run may be completed with.
inline constexpr std::array<std::string_view, 4> BACKUP_JOB_RUN_FINAL_STATUSES = {"success", "warning", "failed",
                                                                                  "cancelled"};
inline constexpr std::array<std::string_view, 5> DATABASE_SOURCE_KINDS = {"postgres", "mysql", "mariadb", "mssql",
                                                                          "sqlite"};
// Source kinds of the accounting products: the keys of ERP_PRESETS.
inline constexpr std::array<std::string_view, 6> ERP_SOURCE_KINDS = {"logo_tiger", "logo_go",  "mikro_run",
                                                                     "mikro_fly",  "eta_v8", "netsis_3"};
inline constexpr std::array<std::string_view, 3> MISSED_POLICIES = {"run_on_startup", "wait_next", "notify"};
inline constexpr std::string_view DEFAULT_TIMEZONE = "Europe/Istanbul";

// Enumerations.
const Schema& backupJobTypeSchema();
const Schema& backupJobStatusSchema();
const Schema& backupJobRunStatusSchema();
const Schema& backupJobRunTriggeredBySchema();

// Parts of a job.
const Schema& folderSourceSchema();
const Schema& databaseSourceSchema();
const Schema& imapSourceSchema();
const Schema& pstSourceSchema();
const Schema& erpSourceSchema();
// A source: the first of folder, database, imap, pst, accounting product that
// matches.
const Schema& backupSourceSchema();
const Schema& scheduleSchema();
const Schema& retentionSchema();
const Schema& bandwidthSchema();
const Schema& encryptionSchema();
const Schema& hooksSchema();

// Bodies (`CreateBackupJobBody`, `UpdateBackupJobBody`).
const Schema& createBackupJobBodySchema();
const Schema& updateBackupJobBodySchema();

// Records (`BackupJobSerialized`, `BackupJobRunSerialized`).
const Schema& backupJobSerializedSchema();
const Schema& backupJobRunSerializedSchema();
// {data: [job], total}.
const Schema& listBackupJobsResponseSchema();
// {data: [run], total}.
const Schema& listBackupJobRunsResponseSchema();

// Queries (`ListBackupJobsQuery`, `ListBackupJobRunsQuery`).
const Schema& listBackupJobsQuerySchema();
const Schema& listBackupJobRunsQuerySchema();

// Run bodies.
const Schema& runBackupJobBodySchema();
const Schema& heartbeatBackupJobRunBodySchema();
const Schema& completeBackupJobRunBodySchema();

// The core's narrower view of a job (`ApiBackupJob`): id, name, type, status,
// enabled and schedule {cron, timezone}; other members dropped.
const Schema& apiBackupJobSchema();
// {data: [ApiBackupJob], total}.
const Schema& apiBackupJobListSchema();

}  // namespace zelvora::records
