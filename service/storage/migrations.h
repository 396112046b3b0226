// Versioned schema migrations of the service database. Each step runs once, in
// its own transaction, and bumps PRAGMA user_version; a database written by a
// newer service (a version above the newest known step) is refused.
#pragma once

namespace zelvora::service {

class Database;

// Throws StorageFailure when a step fails or the file is from a newer service.
void applyMigrations(Database& db);

// Whether the database's service key is the one its storage credentials were
// sealed under (checked against a sealed marker the first start wrote).
bool serviceKeyFits(Database& db);

// The newest schema version this build knows.
int latestSchemaVersion();

}  // namespace zelvora::service
