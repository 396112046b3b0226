// An update package of the desktop program: a tar archive, compressed with
// zstd, of the program folder as it is installed. At its root:
//
//   zelvora-desktop   the program
//   kopia             the engine, run as the program's sidecar
//   package.json      {"name":"zelvora-desktop","version","target","arch"}
//
// (and whatever else the folder holds, as regular files and folders only).
// The service's update manifest carries an Ed25519 signature (libsodium,
// detached, standard base64) over the package's bytes; the public key it must
// verify against is a setting of the build. package.json travels inside the
// signed bytes, so the version a package installs is the signer's word, not
// the manifest's: a correctly signed old package offered under a new version
// number is still recognised as old.
//
// Thread safety: free functions over their arguments.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace zelvora::updater {

inline constexpr const char* PACKAGE_INFO_FILE = "package.json";
inline constexpr const char* PROGRAM_FILE = "zelvora-desktop";
inline constexpr const char* PROGRAM_PACKAGE_NAME = "zelvora-desktop";

// Stable codes of the updater's failures.
inline constexpr const char* UPDATE_NOT_CONFIGURED = "UPDATE_NOT_CONFIGURED";
inline constexpr const char* UPDATE_CHECK_FAILED = "UPDATE_CHECK_FAILED";
inline constexpr const char* UPDATE_MANIFEST_INVALID = "UPDATE_MANIFEST_INVALID";
inline constexpr const char* UPDATE_DOWNGRADE = "UPDATE_DOWNGRADE";
inline constexpr const char* UPDATE_DOWNLOAD_FAILED = "UPDATE_DOWNLOAD_FAILED";
inline constexpr const char* UPDATE_SIGNATURE_INVALID = "UPDATE_SIGNATURE_INVALID";
inline constexpr const char* UPDATE_PACKAGE_INVALID = "UPDATE_PACKAGE_INVALID";
inline constexpr const char* UPDATE_NOT_INSTALLABLE = "UPDATE_NOT_INSTALLABLE";
inline constexpr const char* UPDATE_INSTALL_FAILED = "UPDATE_INSTALL_FAILED";
inline constexpr const char* UPDATE_NOT_OFFERED = "UPDATE_NOT_OFFERED";
inline constexpr const char* UPDATE_BUSY = "UPDATE_BUSY";

struct PackageInfo {
  std::string name;
  std::string version;
  std::string target;
  std::string arch;
};

// The operating system and processor this build runs on, as the update
// endpoint names them ("linux", "x86_64").
std::string currentTarget();
std::string currentArch();

// Checks the detached signature of `package` against the public key (both
// base64). Anything malformed is UPDATE_SIGNATURE_INVALID too, except a
// missing or malformed key, which is UPDATE_NOT_CONFIGURED.
std::expected<void, base::Error> verifyPackageSignature(std::string_view package, std::string_view signatureBase64,
                                                        std::string_view publicKeyBase64);

// Unpacks a verified package into `folder` (existing and empty) and gives its
// package.json. Only regular files and folders under relative paths without
// ".." are accepted (no links, devices or absolute names); files are written
// with the owner's permissions (0755 where the archive marks them
// executable, else 0644) and flushed to disk. The package must hold the
// program. Anything else is UPDATE_PACKAGE_INVALID; what was unpacked so far
// stays for the caller to remove with the folder.
std::expected<PackageInfo, base::Error> unpackPackage(std::string_view package, const std::filesystem::path& folder);

// The package.json of an installed program folder.
std::expected<PackageInfo, base::Error> readPackageInfo(const std::filesystem::path& programFolder);

// Packs `files` (paths of regular files; each goes to the package's root
// under its own name) with a package.json for `info` into `out`. The release
// step and the tests make packages with it.
std::expected<void, std::string> packPackage(const std::vector<std::filesystem::path>& files, const PackageInfo& info,
                                             const std::filesystem::path& out);

}  // namespace zelvora::updater
