// The flows' services bound to the real service client, the session and the
// repository lifecycle.
#pragma once

#include "core/flows/flow_services.h"
#include "core/kopia/executor.h"
#include "core/session/auth_state.h"

namespace zelvora::api {
class ApiFailure;
}

namespace zelvora::flows {

// Every call reads the session's current token at the moment it is made.
// `executor` runs kopia for the repository step (the application context's).
FlowServices makeLiveFlowServices(session::AuthState& session,
                                  std::shared_ptr<const kopia::KopiaExecutor> executor);

CallFailure toCallFailure(const api::ApiFailure& failure);

}  // namespace zelvora::flows
