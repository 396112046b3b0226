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

// Every call reads the session's current token at the moment it is made.
// `executor` runs kopia for the repository step (the application context's).
FlowServices makeLiveFlowServices(session::AuthState& session,
                                  std::shared_ptr<const kopia::KopiaExecutor> executor);

}  // namespace zelvora::flows
