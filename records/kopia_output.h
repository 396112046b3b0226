// Records of kopia's JSON output (snapshot list, repository status), its
// retention policy counts, and the repository back-end record that the bridge
// turns into command-line arguments. Output records are open: members not
// listed are kept, so newer kopia output still passes.
//
// Thread safety: schemas are built once and immutable; call from any thread.
#pragma once

#include "records/schema.h"

namespace zelvora::records {

// One item of `snapshot list --json` (open).
const Schema& kopiaSnapshotSchema();
// The whole output: an array of kopiaSnapshotSchema.
const Schema& kopiaSnapshotListSchema();
// `repository status --json` (open).
const Schema& kopiaRepositoryStatusSchema();
// keepLatest … keepAnnual, each an optional integer ≥ 0.
const Schema& kopiaRetentionPolicySchema();
// `KopiaRepoConfig`: {type: "filesystem", path} or {type: "s3", bucket, …}.
const Schema& kopiaFilesystemRepoSchema();
const Schema& kopiaS3RepoSchema();
const Schema& kopiaRepoConfigSchema();

}  // namespace zelvora::records
