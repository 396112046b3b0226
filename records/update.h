// Record of the update check: what the service answers at
// /v1/desktop/update/{target}/{arch}/{current_version} when a newer version is
// published (no newer version: 204 without a body). The updater verifies the
// package's Ed25519 signature against the key configured in the shell.
//
// Thread safety: schemas are built once and immutable; call from any thread.
#pragma once

#include "records/schema.h"

namespace zelvora::records {

// {version, url, signature, notes (optional), pub_date (optional ISO 8601)}.
const Schema& updateManifestSchema();

}  // namespace zelvora::records
