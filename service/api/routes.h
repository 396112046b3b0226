// The service's endpoints, one registrar per resource. Each adds its routes
// (under "/v1") to the router; handlers run on request threads and reach the
// database only through Database::transaction.
#pragma once

#include "base/clock.h"
#include "service/http/router.h"
#include "service/options.h"

namespace zelvora::service {

class Database;

struct ServiceContext {
  Database& db;
  const ServiceOptions& options;
  base::Clock& clock;
};

void addAuthRoutes(Router& router, ServiceContext& ctx);
void addMasterKdfRoutes(Router& router, ServiceContext& ctx);
void addUnsealRoutes(Router& router, ServiceContext& ctx);
void addBackupJobRoutes(Router& router, ServiceContext& ctx);
void addBackupRunRoutes(Router& router, ServiceContext& ctx);
void addSnapshotRoutes(Router& router, ServiceContext& ctx);
void addRestoreRequestRoutes(Router& router, ServiceContext& ctx);
void addNotificationRoutes(Router& router, ServiceContext& ctx);
void addUpdateRoutes(Router& router, ServiceContext& ctx);
void addStorageBackendRoutes(Router& router, ServiceContext& ctx);

}  // namespace zelvora::service
