#include "records/update.h"

namespace zelvora::records {

// Accepts anything until the record is declared.
const Schema& updateManifestSchema() { static const Schema s = Schema::any(); return s; }

}  // namespace zelvora::records
