/*
 * Restores an account's local repository on a new device from its offsite copy, then keeps the
 * target so later copies go there. restoreFromOffsite checks that the vault inputs are present and
 * validates the target and the secret. It resolves the account's repository paths and the app-data
 * folder and creates the parent folders. bringHome then fills the repository folder from the
 * target through a per-account scratch folder. Only after that copy succeeds does it connect the
 * repository, seal the secret under the master key and save the target, so a failed copy leaves
 * nothing remembered.
 */
#include "core/offsite/offsite_restore.h"

#include <filesystem>

#include "core/api/query_string.h"
#include "core/log/log.h"
#include "core/offsite/offsite_store.h"
#include "core/vault/app_data.h"

namespace zelvora::offsite {
namespace {

namespace fs = std::filesystem;
constexpr const char* TARGET = "zelvora_desktop_lib::offsite";

}  // namespace

base::Result<RestoredFromOffsite> restoreFromOffsite(const RestoreFromOffsiteInput& in) {
  // A missing master key, a missing or empty repository password, or a missing executor all report
  // the locked vault, and this is checked before any field of the target.
  if (in.masterKey == nullptr || in.repoPassword == nullptr || in.repoPassword->empty() || in.executor == nullptr) {
    return base::fail(base::Error::local(OFFSITE_VAULT_LOCKED, "unlock the vault first"));
  }
  // From here on the normalised target (trimmed fields, endpoint without scheme, prefix ending in
  // '/') is used, not in.target. Both the copy and the saved record use it.
  auto target = validateTarget(in.target);
  if (!target) return std::unexpected(std::move(target.error()));
  if (in.secret == nullptr || in.secret->empty()) {
    return base::fail(base::Error::local(OFFSITE_SECRET_REQUIRED, "the secret access key is required",
                                         nlohmann::json{{"field", "secretAccessKey"}}));
  }
  if (auto ok = validateSecret(*in.secret); !ok) return std::unexpected(std::move(ok.error()));
  auto paths = vault::resolveRepoPaths(in.accountId);
  if (!paths) return std::unexpected(paths.error().toError());
  auto appData = vault::getAppDataDir();
  if (!appData) return std::unexpected(appData.error().toError());

  std::error_code ec;
  // create_directories reports no error when the folder already exists, so rerunning after an
  // interrupted restore gets past this step.
  for (const auto& child : {paths->configFile, paths->repoPath}) {
    fs::create_directories(fs::path(child).parent_path(), ec);
    if (ec) return base::fail(base::Error::local(vault::VAULT_IO_ERROR, "the repository's folder cannot be created"));
  }
  // One scratch folder per account, e.g. account "acc_1" gives
  // <appData>/Zelvora/tmp/offsite-acc_1.
  const auto scratch = vault::joinPath({*appData, "Zelvora", "tmp", "offsite-" + in.accountId});
  log::info(TARGET, "restore from offsite copy started", {{"bucket", target->bucket}});
  auto copied = bringHome(*in.executor, scratch, paths->repoPath, *in.repoPassword, *target, *in.secret, in.cancel);
  // Any failure of the copy returns here, before the repository is connected or the target saved.
  if (!copied) {
    log::warn(TARGET, "restore from offsite copy failed", {{"code", copied.error().code}});
    return std::unexpected(std::move(copied.error()));
  }
  auto connected = vault::connectLocalRepo(
      {.accountId = in.accountId, .password = in.repoPassword, .configFile = {}, .repoPath = {}, .executor = in.executor});
  if (!connected) return std::unexpected(connected.error().toError());

  // The device goes on copying to the target it came from.
  auto sealed = sealSecret(*in.masterKey, *in.secret);
  if (!sealed) return std::unexpected(std::move(sealed.error()));
  // The saved target is stamped with wall-clock UTC time in ISO 8601.
  const auto now = api::isoUtc(std::chrono::system_clock::now());
  // The save comes last. If sealing or saving fails, an error is returned although the repository
  // folder is already filled and connected.
  if (auto saved = saveTarget(in.accountId, {*target, *sealed, now}); !saved) {
    return std::unexpected(std::move(saved.error()));
  }
  log::info(TARGET, "restore from offsite copy done",
            {{"objects", std::to_string(copied->objectsCopied)}, {"bytes", std::to_string(copied->bytesCopied)}});
  return RestoredFromOffsite{*connected, *copied};
}

}  // namespace zelvora::offsite
