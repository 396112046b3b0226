#include "records/kopia_output.h"

namespace zelvora::records {

// Accepts anything until the record is declared.
const Schema& kopiaSnapshotSchema() { static const Schema s = Schema::any(); return s; }
const Schema& kopiaSnapshotListSchema() { static const Schema s = Schema::any(); return s; }
const Schema& kopiaRepositoryStatusSchema() { static const Schema s = Schema::any(); return s; }
const Schema& kopiaRetentionPolicySchema() { static const Schema s = Schema::any(); return s; }
const Schema& kopiaFilesystemRepoSchema() { static const Schema s = Schema::any(); return s; }
const Schema& kopiaS3RepoSchema() { static const Schema s = Schema::any(); return s; }
const Schema& kopiaRepoConfigSchema() { static const Schema s = Schema::any(); return s; }

}  // namespace zelvora::records
