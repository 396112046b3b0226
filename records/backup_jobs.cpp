#include "records/backup_jobs.h"

namespace zelvora::records {

// Accepts anything until the record is declared.
const Schema& backupJobTypeSchema() { static const Schema s = Schema::any(); return s; }
const Schema& backupJobStatusSchema() { static const Schema s = Schema::any(); return s; }
const Schema& backupJobRunStatusSchema() { static const Schema s = Schema::any(); return s; }
const Schema& backupJobRunTriggeredBySchema() { static const Schema s = Schema::any(); return s; }
const Schema& folderSourceSchema() { static const Schema s = Schema::any(); return s; }
const Schema& databaseSourceSchema() { static const Schema s = Schema::any(); return s; }
const Schema& imapSourceSchema() { static const Schema s = Schema::any(); return s; }
const Schema& pstSourceSchema() { static const Schema s = Schema::any(); return s; }
const Schema& erpSourceSchema() { static const Schema s = Schema::any(); return s; }
const Schema& backupSourceSchema() { static const Schema s = Schema::any(); return s; }
const Schema& scheduleSchema() { static const Schema s = Schema::any(); return s; }
const Schema& retentionSchema() { static const Schema s = Schema::any(); return s; }
const Schema& bandwidthSchema() { static const Schema s = Schema::any(); return s; }
const Schema& encryptionSchema() { static const Schema s = Schema::any(); return s; }
const Schema& hooksSchema() { static const Schema s = Schema::any(); return s; }
const Schema& createBackupJobBodySchema() { static const Schema s = Schema::any(); return s; }
const Schema& updateBackupJobBodySchema() { static const Schema s = Schema::any(); return s; }
const Schema& backupJobSerializedSchema() { static const Schema s = Schema::any(); return s; }
const Schema& backupJobRunSerializedSchema() { static const Schema s = Schema::any(); return s; }
const Schema& listBackupJobsResponseSchema() { static const Schema s = Schema::any(); return s; }
const Schema& listBackupJobRunsResponseSchema() { static const Schema s = Schema::any(); return s; }
const Schema& listBackupJobsQuerySchema() { static const Schema s = Schema::any(); return s; }
const Schema& listBackupJobRunsQuerySchema() { static const Schema s = Schema::any(); return s; }
const Schema& runBackupJobBodySchema() { static const Schema s = Schema::any(); return s; }
const Schema& heartbeatBackupJobRunBodySchema() { static const Schema s = Schema::any(); return s; }
const Schema& completeBackupJobRunBodySchema() { static const Schema s = Schema::any(); return s; }
const Schema& apiBackupJobSchema() { static const Schema s = Schema::any(); return s; }
const Schema& apiBackupJobListSchema() { static const Schema s = Schema::any(); return s; }

}  // namespace zelvora::records
