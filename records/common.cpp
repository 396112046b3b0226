#include "records/common.h"

namespace zelvora::records {

// Accepts anything until the record is declared.
const Schema& prefixedIdSchema() { static const Schema s = Schema::any(); return s; }
const Schema& looseIdSchema() { static const Schema s = Schema::any(); return s; }
const Schema& digestSchema() { static const Schema s = Schema::any(); return s; }
const Schema& bigCountSchema() { static const Schema s = Schema::any(); return s; }
const Schema& bigCountInputSchema() { static const Schema s = Schema::any(); return s; }
const Schema& emailSchema() { static const Schema s = Schema::any(); return s; }
const Schema& isoTimestampSchema() { static const Schema s = Schema::any(); return s; }
const Schema& isoDateSchema() { static const Schema s = Schema::any(); return s; }
const Schema& dateInputSchema() { static const Schema s = Schema::any(); return s; }
const Schema& urlSchema() { static const Schema s = Schema::any(); return s; }
const Schema& anyObjectSchema() { static const Schema s = Schema::any(); return s; }

}  // namespace zelvora::records
