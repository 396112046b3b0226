// What the operating system says about the running program and its user: the
// program's own path, the user's home and data folders, the machine's name.
// this_machine_posix.cpp answers on Linux; a Windows build answers with
// GetModuleFileNameW, SHGetKnownFolderPath (FOLDERID_Profile,
// FOLDERID_RoamingAppData) and GetComputerNameExW, converting the wide
// strings to UTF-8 paths at that edge.
//
// Thread safety: any thread (they read the environment; do not change it
// concurrently).
#pragma once

#include <filesystem>
#include <string>

namespace zelvora::base {

// The running program's executable; empty when the system cannot say.
std::filesystem::path executablePath();

// The user's home folder; empty when there is none.
std::filesystem::path homeFolder();

// Where programs keep the user's data: $XDG_DATA_HOME, or ~/.local/share when
// that is unset or not absolute (on Windows the local application data
// folder: roaming profiles would copy repositories at every log-on); empty
// when there is no home folder.
std::filesystem::path userDataFolder();

// This machine's network name; empty when the system cannot say.
std::string hostName();

}  // namespace zelvora::base
