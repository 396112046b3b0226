// Records of the service's unlock-attempt limit: the status reply and the
// attempt report.
//
// Thread safety: schemas are built once and immutable; call from any thread.
#pragma once

#include "records/schema.h"

namespace zelvora::records {

// GET /accounts/me/master-unseal/status reply (all members required):
// locked, recent_failure_count ≥ 0, window_minutes ≥ 1, retry_after_seconds
// (integer or null).
const Schema& masterUnsealStatusSchema();
// POST /accounts/me/master-unseal/attempt body: {success}, strict.
const Schema& masterUnsealAttemptBodySchema();

}  // namespace zelvora::records
