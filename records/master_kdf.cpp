#include "records/master_kdf.h"

namespace zelvora::records {

// Accepts anything until the record is declared.
const Schema& kdfParamsSchema() { static const Schema s = Schema::any(); return s; }
const Schema& base64Schema() { static const Schema s = Schema::any(); return s; }
const Schema& masterKdfParamsResponseSchema() { static const Schema s = Schema::any(); return s; }
const Schema& masterKdfResponseSchema() { static const Schema s = Schema::any(); return s; }
const Schema& setMasterKdfBodySchema() { static const Schema s = Schema::any(); return s; }
const Schema& setMasterKdfResponseSchema() { static const Schema s = Schema::any(); return s; }
const Schema& recoveryKeyFlatSchema() { static const Schema s = Schema::any(); return s; }
const Schema& recoveryKeyFormattedSchema() { static const Schema s = Schema::any(); return s; }

}  // namespace zelvora::records
