#include "records/auth.h"

namespace zelvora::records {

// Accepts anything until the record is declared.
const Schema& loginBodySchema() { static const Schema s = Schema::any(); return s; }
const Schema& loginResponseSchema() { static const Schema s = Schema::any(); return s; }
const Schema& userOutSchema() { static const Schema s = Schema::any(); return s; }
const Schema& accountOutSchema() { static const Schema s = Schema::any(); return s; }

}  // namespace zelvora::records
