#include "engine/common/sync_folder.h"

#include "base/atomic_file.h"

namespace zelvora::engine {

Result<void> syncFolder(const std::filesystem::path& folder) {
  if (auto synced = base::syncFolder(folder); !synced) return fail(IO_ERROR, synced.error().message);
  return {};
}

}  // namespace zelvora::engine
