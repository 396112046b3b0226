// Updater: signed self-updates of the desktop program.
//
//   check()     GET the endpoint, e.g. <service>/v1/desktop/update/{{target}}/
//               {{arch}}/{{current_version}} with the placeholders filled:
//               204 means nothing newer; otherwise a manifest {version,
//               notes, pub_date, url, signature}. A version that is not newer
//               than the running one is refused (UPDATE_DOWNGRADE).
//   download()  fetches the offered package from the service's own origin,
//               reporting progress, and verifies its Ed25519 signature
//               against the build's public key. The package stays in memory:
//               nothing unverified ever reaches the disk, and a package that
//               fails the check is dropped and reported.
//   install()   unpacks the verified package beside the program folder,
//               checks that it is this program at a newer version for this
//               target (its signed package.json), and switches the program
//               folder to it with one rename, keeping the old version beside
//               it (program_folder.h).
//   programPath()  what to start afterwards: the program folder's program.
//
// A failure at any step leaves the running version installed as it was.
//
// Thread safety: every method may be called from any worker thread (never the
// UI thread: they block on the network and the disk). One operation runs at a
// time; a second caller meanwhile gets UPDATE_BUSY.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "base/error.h"
#include "core/api/http_client.h"
#include "core/updater/update_package.h"

namespace zelvora::updater {

struct UpdaterSettings {
  // With the placeholders {{target}}, {{arch}} and {{current_version}}.
  std::string endpoint;
  std::string target;          // "linux"
  std::string arch;            // "x86_64"
  std::string currentVersion;  // the running program's
  std::string publicKey;       // Ed25519, base64; empty: nothing can be verified
  std::filesystem::path programFolder;
};

struct AvailableUpdate {
  std::string version;
  std::string notes;
  std::string pubDate;
  std::string url;
  std::string signature;
};

struct DownloadProgress {
  std::uint64_t downloaded = 0;
  std::uint64_t total = 0;  // 0 while unknown
};

class Updater {
 public:
  explicit Updater(UpdaterSettings settings);

  std::expected<std::optional<AvailableUpdate>, base::Error> check();
  std::expected<void, base::Error> download(const std::function<void(DownloadProgress)>& progress,
                                            const api::CancelToken* cancel = nullptr);
  // Gives the installed version.
  std::expected<std::string, base::Error> install();

  [[nodiscard]] std::filesystem::path programPath() const;
  [[nodiscard]] const UpdaterSettings& settings() const { return settings_; }
  // True once install() has switched the program folder in this process.
  [[nodiscard]] bool installed() const;

 private:
  UpdaterSettings settings_;
  mutable std::mutex mutex_;
  bool busy_ = false;
  std::optional<AvailableUpdate> offered_;
  std::optional<std::string> verifiedPackage_;  // bytes of the offered version, signature checked
  bool installed_ = false;
};

}  // namespace zelvora::updater
