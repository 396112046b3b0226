// fsync of a folder, so that a rename or an unlink in it survives a power
// cut. Safe from any thread.
#pragma once

#include <filesystem>

#include "engine/common/error.h"

namespace zelvora::engine {

Result<void> syncFolder(const std::filesystem::path& folder);

}  // namespace zelvora::engine
