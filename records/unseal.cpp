#include "records/unseal.h"

namespace zelvora::records {

// Accepts anything until the record is declared.
const Schema& masterUnsealStatusSchema() { static const Schema s = Schema::any(); return s; }
const Schema& masterUnsealAttemptBodySchema() { static const Schema s = Schema::any(); return s; }

}  // namespace zelvora::records
