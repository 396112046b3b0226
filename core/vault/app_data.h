// The application data folder and path joining: where the vault keeps its
// store files, kopia's configuration files and the repositories.
//
// On Linux the folder follows the desktop's conventions: $XDG_DATA_HOME (or
// ~/.local/share when unset or not absolute) + "/com.zelvora.desktop". On
// Windows it is %LOCALAPPDATA%\com.zelvora.desktop (see docs/windows.md).
// $ZELVORA_APP_DATA_DIR, when set and non-empty, replaces the whole path
// (tests, portable installs).
//
// Thread safety: both functions may be called from any thread (they read the
// environment; do not change it concurrently).
#pragma once

#include <expected>
#include <initializer_list>
#include <string>
#include <string_view>

#include "core/vault/vault_error.h"

namespace zelvora::vault {

inline constexpr std::string_view BUNDLE_IDENTIFIER = "com.zelvora.desktop";
inline constexpr const char* APP_DATA_DIR_ENV = "ZELVORA_APP_DATA_DIR";

// The absolute path of the folder (not created here). Fails with
// APP_DATA_UNAVAILABLE when no home folder can be found.
std::expected<std::string, VaultError> getAppDataDir();

// The pieces joined with the platform's separator; a piece that is itself
// absolute starts the path anew, as the platform's path type does.
std::string joinPath(std::initializer_list<std::string_view> pieces);

}  // namespace zelvora::vault
