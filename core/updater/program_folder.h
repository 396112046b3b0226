// The folder the program is installed in, and switching it to a new version.
//
//   <parent>/<name>/              the program folder: the running version
//   <parent>/.<name>.previous/    first the new version while it is unpacked;
//                                 after the switch, the old version, kept
//                                 until the new one has started
//
// The switch is one rename (renameat2 with RENAME_EXCHANGE), so the program
// folder holds either the old or the new version whole, never a mixture, and
// the old one is beside it. The new program, once it has started, forgets the
// previous version; if it cannot be started, switching back restores the old.
//
// Only a folder installed from an update package (it holds package.json) and
// writable by the user is updated here. A program installed by the system's
// package manager under /usr is owned by root: it is updated by that package
// manager and is refused here, so nothing under /usr is ever half-replaced by
// a user's process.
//
// Thread safety: free functions; the updater calls them under its own lock.
#pragma once

#include <expected>
#include <filesystem>

#include "base/error.h"
#include "core/updater/update_package.h"

namespace zelvora::updater {

std::filesystem::path previousVersionFolder(const std::filesystem::path& programFolder);

// The installed package's description when the folder can be updated here;
// UPDATE_NOT_INSTALLABLE with the reason otherwise.
std::expected<PackageInfo, base::Error> checkInstallable(const std::filesystem::path& programFolder);

// A fresh, empty staging folder (the previous-version folder, emptied first).
std::expected<std::filesystem::path, base::Error> prepareStaging(const std::filesystem::path& programFolder);

// Exchanges the staged folder with the program folder, atomically.
std::expected<void, base::Error> switchToStaged(const std::filesystem::path& programFolder);

// After a switch: the old version back into the program folder.
std::expected<void, base::Error> switchBack(const std::filesystem::path& programFolder);

// Removes the previous version (call once the new program has started).
// Gives whether there was one.
bool forgetPreviousVersion(const std::filesystem::path& programFolder);

}  // namespace zelvora::updater
