// Where the window's folders are on this machine: the application data folder
// ($ZELVORA_APP_DATA_DIR, else $XDG_DATA_HOME or ~/.local/share, plus
// "/com.zelvora.desktop") and the user's documents, desktop and downloads.
#pragma once

#include <filesystem>

#include "shell/permissions/permission_set.h"

namespace zelvora::shell {

ScopeDirs resolveScopeDirs();
// The folder of the running program, where the sidecars live.
std::filesystem::path executableDir();

}  // namespace zelvora::shell
