/*
 * Stages a new program version in a hidden sibling folder, swaps it with the program folder, and
 * later keeps or drops the old copy. The order of calls is: prepareStaging empties and recreates
 * the sibling, the caller fills it, switchToStaged exchanges the two folders, and then
 * forgetPreviousVersion deletes the old copy or switchBack exchanges them again. Every step
 * derives the sibling's path through previousVersionFolder, so all steps agree on its name.
 */
#include "core/updater/program_folder.h"

#include <system_error>

#include "base/file_ops.h"
#include "base/native_file.h"

namespace zelvora::updater {
namespace fs = std::filesystem;

namespace {

base::Error installFailed(const std::string& what, const std::error_code& error) {
  return base::Error::local(UPDATE_INSTALL_FAILED, what + ": " + error.message());
}

// Exchanges two folders in one step. Where the file system cannot exchange,
// two renames, the second undone when it fails.
std::expected<void, base::Error> exchange(const fs::path& a, const fs::path& b) {
  // A falsy error code means the exchange took place; the result of flushing the parent folder is
  // ignored.
  const auto error = base::exchangePaths(a, b);
  if (!error) {
    (void)base::flushFolder(a.parent_path());
    return {};
  }
  // Only lack of support falls back to renames; any other error is returned as it is.
  if (error != std::errc::operation_not_supported) return std::unexpected(installFailed("cannot switch " + b.string(), error));
  // Fallback order: b moves aside, a takes b's name, then aside becomes a. If the second rename
  // fails, b is moved back so the program folder is not left missing.
  const fs::path aside = a.string() + ".aside";
  std::error_code ec;
  fs::remove_all(aside, ec);
  fs::rename(b, aside, ec);
  if (ec) return std::unexpected(installFailed("cannot move " + b.string(), ec));
  fs::rename(a, b, ec);
  if (ec) {
    std::error_code undo;
    fs::rename(aside, b, undo);
    return std::unexpected(installFailed("cannot move " + a.string(), ec));
  }
  fs::rename(aside, a, ec);
  if (ec) return std::unexpected(installFailed("cannot move " + aside.string(), ec));
  (void)base::flushFolder(a.parent_path());
  return {};
}

}  // namespace

fs::path previousVersionFolder(const fs::path& programFolder) {
  const fs::path folder = programFolder.lexically_normal();
  // Normalising keeps a trailing slash and leaves no filename, so the parent is used: /opt/zelvora
  // and /opt/zelvora/ both give /opt/.zelvora.previous.
  const fs::path clean = folder.has_filename() ? folder : folder.parent_path();
  return clean.parent_path() / ("." + clean.filename().string() + ".previous");
}

std::expected<PackageInfo, base::Error> checkInstallable(const fs::path& programFolder) {
  auto info = readPackageInfo(programFolder);
  if (!info) return info;
  const fs::path parent = previousVersionFolder(programFolder).parent_path();
  // The parent must be writable too, because the exchange renames entries inside it.
  if (!base::canChange(programFolder) || !base::canChange(parent)) {
    return std::unexpected(base::Error::local(
        UPDATE_NOT_INSTALLABLE, "the program folder " + programFolder.string() +
                                    " cannot be changed by this user; update it the way it was installed"));
  }
  return info;
}

std::expected<fs::path, base::Error> prepareStaging(const fs::path& programFolder) {
  const fs::path staging = previousVersionFolder(programFolder);
  std::error_code ec;
  fs::remove_all(staging, ec);
  if (ec) return std::unexpected(installFailed("cannot clear " + staging.string(), ec));
  // create_directory gives false without setting ec when the folder already exists, so that case
  // is reported as file_exists.
  if (!fs::create_directory(staging, ec) || ec) {
    return std::unexpected(installFailed("cannot create " + staging.string(), ec ? ec : std::make_error_code(std::errc::file_exists)));
  }
  return staging;
}

std::expected<void, base::Error> switchToStaged(const fs::path& programFolder) {
  return exchange(previousVersionFolder(programFolder), programFolder);
}

std::expected<void, base::Error> switchBack(const fs::path& programFolder) {
  // An exchange undoes itself, so switching back is the same call as switching to the staged
  // folder.
  return exchange(previousVersionFolder(programFolder), programFolder);
}

bool forgetPreviousVersion(const fs::path& programFolder) {
  std::error_code ec;
  return fs::remove_all(previousVersionFolder(programFolder), ec) > 0;
}

}  // namespace zelvora::updater
