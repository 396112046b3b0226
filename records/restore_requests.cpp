#include "records/restore_requests.h"

namespace zelvora::records {

// Accepts anything until the record is declared.
const Schema& restoreRequestStatusSchema() { static const Schema s = Schema::any(); return s; }
const Schema& restoreRequestSchema() { static const Schema s = Schema::any(); return s; }
const Schema& listRestoreRequestsResponseSchema() { static const Schema s = Schema::any(); return s; }
const Schema& listRestoreRequestsQuerySchema() { static const Schema s = Schema::any(); return s; }
const Schema& respondRestoreRequestBodySchema() { static const Schema s = Schema::any(); return s; }
const Schema& completeRestoreRequestBodySchema() { static const Schema s = Schema::any(); return s; }

}  // namespace zelvora::records
