#include "records/storage.h"

namespace zelvora::records {

// Accepts anything until the record is declared.
const Schema& storageProviderTypeSchema() { static const Schema s = Schema::any(); return s; }
const Schema& storageOwnerTypeSchema() { static const Schema s = Schema::any(); return s; }
const Schema& storageBackendStatusSchema() { static const Schema s = Schema::any(); return s; }
const Schema& storageHealthStatusSchema() { static const Schema s = Schema::any(); return s; }
const Schema& storageProviderConfigSchema() { static const Schema s = Schema::any(); return s; }
const Schema& storageCredentialsSchema() { static const Schema s = Schema::any(); return s; }
const Schema& kvkkJurisdictionSchema() { static const Schema s = Schema::any(); return s; }
const Schema& adminCreateStorageBackendBodySchema() { static const Schema s = Schema::any(); return s; }
const Schema& adminUpdateStorageBackendBodySchema() { static const Schema s = Schema::any(); return s; }
const Schema& adminAssignStorageBackendBodySchema() { static const Schema s = Schema::any(); return s; }
const Schema& userCreateStorageBackendBodySchema() { static const Schema s = Schema::any(); return s; }
const Schema& storageBackendSchema() { static const Schema s = Schema::any(); return s; }
const Schema& listStorageBackendsResponseSchema() { static const Schema s = Schema::any(); return s; }

}  // namespace zelvora::records
