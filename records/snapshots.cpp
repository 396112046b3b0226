#include "records/snapshots.h"

namespace zelvora::records {

// Accepts anything until the record is declared.
const Schema& snapshotStatusSchema() { static const Schema s = Schema::any(); return s; }
const Schema& snapshotSerializedSchema() { static const Schema s = Schema::any(); return s; }
const Schema& listSnapshotsQuerySchema() { static const Schema s = Schema::any(); return s; }
const Schema& listSnapshotsResponseSchema() { static const Schema s = Schema::any(); return s; }
const Schema& createSnapshotBodySchema() { static const Schema s = Schema::any(); return s; }

}  // namespace zelvora::records
