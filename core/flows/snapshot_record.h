// The registration body of a snapshot this device made (POST /snapshots):
// sizes, file count, the manifest's hash, where the data lies and when it
// was made. The manual backup and the scheduled runs register the same way;
// each adds its own members (identifiers, year, the job) to the body.
//
// Thread safety: pure functions.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "core/kopia/snapshot_create.h"

namespace zelvora::flows {

nlohmann::json snapshotRecordBody(const kopia::CreatedSnapshot& made, const std::string& source,
                                  const std::string& providerPath);

}  // namespace zelvora::flows
