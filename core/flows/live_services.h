// The flows' services bound to the real service client, the session and the
// account's repository on this device.
//
// Thread safety: as FlowServices; the session must outlive the services.
#pragma once

#include <memory>

#include "core/flows/flow_services.h"
#include "core/kopia/executor.h"
#include "core/session/auth_state.h"

namespace zelvora::flows {

// Every service call reads the session's token at the moment it is made.
// `executor` runs kopia for the repository; null means the program's shared
// sidecar executor.
FlowServices makeLiveFlowServices(session::AuthState& session,
                                  std::shared_ptr<const kopia::KopiaExecutor> executor = nullptr);

}  // namespace zelvora::flows
