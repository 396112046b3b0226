// Where the window's folders are on this machine: the application data folder
// ($ZELVORA_APP_DATA_DIR, else $XDG_DATA_HOME or ~/.local/share, plus
// "/com.zelvora.desktop") and the user's documents, desktop and downloads.
//
// Thread safety: call from the main thread at start-up.
#pragma once

#include <filesystem>

#include "shell/permissions/permission_set.h"

namespace zelvora::shell {

ScopeDirs resolveScopeDirs();
// The folder of the running program, where the sidecars live.
std::filesystem::path executableDir();

// A user folder (documents, desktop, downloads) as the file-system scope may
// use it: empty, so that the scope leaves it out, when it is not absolute or
// when it is the home folder, "/", or a folder above the home folder (the
// xdg way of disabling a user folder points it at $HOME, and the whole home
// would then open to the page: ~/.ssh, the program's secrets). Compared after
// ".." and symbolic links are resolved.
std::filesystem::path confinedUserDir(const std::filesystem::path& dir, const std::filesystem::path& home);

}  // namespace zelvora::shell
