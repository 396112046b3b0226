#pragma once
// The repository's writer lock as an flock() on a local file: released when the
// holder drops it or when its process dies, so a killed writer never leaves a
// stale lock behind.
#include <filesystem>
#include <functional>
#include <memory>

#include "engine/storage/storage.h"

namespace zelvora::engine {

// Opens (creating it 0600, never through a symbolic link) and locks `path`.
// Blocks while another holder has it; `onWait` runs once, before blocking.
Result<std::unique_ptr<StorageLock>> lockFileExclusive(const std::filesystem::path& path,
                                                       const std::function<void()>& onWait);

}  // namespace zelvora::engine
