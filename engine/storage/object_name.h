// Which names a back end maps to files or object keys. A name is relative and
// made of "/"-separated parts of letters, digits, ".", "_" and "-", none of
// them empty, "." or "..": it can never leave the repository's folder or
// prefix, whatever a listing handed over or a caller passed in.
//
// Thread safety: pure functions.
#pragma once

#include <string>
#include <string_view>

#include "engine/common/error.h"

namespace zelvora::engine {

[[nodiscard]] bool isSafeObjectName(std::string_view name);

// FOREIGN_OBJECT naming `where` and the name (control and non-ASCII bytes
// shown as \xNN, so the message stays one printable line).
Result<void> checkObjectName(std::string_view name, const std::string& where);

// The name as it may stand in a one-line message.
[[nodiscard]] std::string printableName(std::string_view name);

}  // namespace zelvora::engine
