// Published desktop updates: a folder holding, per target and architecture,
// one sub-folder per version with the package and its manifest:
//
//   <updates>/<target>/<arch>/<version>/manifest.json   {version, notes, pub_date, file, signature}
//   <updates>/<target>/<arch>/<version>/<file>          the package
//
// The signature is Ed25519 (libsodium, detached) over the package bytes, in
// standard base64; the desktop's updater checks it against the public key
// built into the shell. Publishing signs with a secret key read from a key
// file (never from the command line).
//
// Thread safety: free functions; publishing writes the manifest last and
// atomically, so a concurrent reader sees a version whole or not at all.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zelvora::service {

// Folder and file names taken from a request: letters, digits, ".", "_", "-",
// not starting with "." (so never "..", never a separator).
bool isSafePathSegment(std::string_view segment);

// -1, 0 or 1 as a is older than, equal to or newer than b, in the order the
// desktop's updater uses (base/version_order.h). None when either is not a
// version.
std::optional<int> compareVersions(std::string_view a, std::string_view b);

struct PublishedUpdate {
  std::string version;
  std::string notes;
  std::string pubDate;
  std::string file;
  std::string signature;
};

// The newest version published for target/arch that is newer than `current`.
std::optional<PublishedUpdate> newestUpdate(const std::filesystem::path& updatesDir, std::string_view target,
                                            std::string_view arch, std::string_view current);

// Writes a new Ed25519 key pair: the secret key (base64) to a new file
// `secretKeyFile`, created with owner-only permissions (0600) and written whole
// or not at all; gives the public key (base64) to configure in the shell. Fails
// when anything (a file, a symbolic link) is already at `secretKeyFile`.
std::expected<std::string, std::string> generateSigningKey(const std::filesystem::path& secretKeyFile);

// The public key (base64) of a secret key file written by generateSigningKey:
// what a build of the desktop is configured with to accept its packages.
std::expected<std::string, std::string> signingPublicKey(const std::filesystem::path& secretKeyFile);

struct PublishRequest {
  std::filesystem::path updatesDir;
  std::filesystem::path secretKeyFile;
  std::filesystem::path package;
  std::string target;
  std::string arch;
  std::string version;
  std::string notes;
  std::string pubDate;  // ISO 8601
};

// Copies the package in, signs it and writes the manifest; gives the manifest.
std::expected<nlohmann::json, std::string> publishUpdate(const PublishRequest& request);

}  // namespace zelvora::service
