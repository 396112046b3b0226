// Query members arrive as texts when they come from a URL: these wrap a
// schema so that a decimal text is read as a whole number and "true"/"false"
// as a boolean before the check. Values that are already numbers or booleans
// pass unchanged. Internal to the record module.
//
// Thread safety: pure functions; call from any thread.
#pragma once

#include "records/schema.h"

namespace zelvora::records {

Schema queryInteger(const Schema& integer);
Schema queryBoolean();

}  // namespace zelvora::records
