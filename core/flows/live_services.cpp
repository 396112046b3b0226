/*
 * Builds the FlowServices table that the setup and unlock flows call. Each entry is a lambda over
 * the caller's AuthState or over the shared kopia executor. The service calls read the session's
 * token only when they run, so a sign-in made through `signIn` is seen by every later call without
 * rebuilding the table. The repository entries choose between reconnecting what an earlier setup
 * left on this device and creating a new repository: a remembered config is checked first, then
 * the folder's contents.
 */
#include "core/flows/live_services.h"

#include <filesystem>

#include "core/api/snapshots.h"
#include "core/log/log.h"
#include "core/session/login.h"

namespace zelvora::flows {
namespace {

constexpr const char* LOG_TARGET = "zelvora_desktop_lib::flows";

// A repository folder with something in it: what an earlier setup on this
// device left, whether or not the store still remembers it.
bool holdsSomething(const std::string& folder) {
  // Any filesystem error from either check makes this false, so a folder that cannot be read
  // counts as holding nothing.
  std::error_code ec;
  return std::filesystem::is_directory(folder, ec) && !std::filesystem::is_empty(folder, ec) && !ec;
}

vault::LocalRepoInput repoInput(const std::string& accountId, const base::SecretBytes& password,
                                const std::shared_ptr<const kopia::KopiaExecutor>& executor) {
  // The input keeps the address of `password` and the raw executor pointer, so both must outlive
  // it; each caller below uses it within the same call.
  return {.accountId = accountId, .password = &password, .configFile = {}, .repoPath = {}, .executor = executor.get()};
}

}  // namespace

// `session` is captured by reference in every session entry, while each repository entry holds its
// own copy of the executor's shared_ptr, which keeps the executor alive as long as the table.
FlowServices makeLiveFlowServices(session::AuthState& session, std::shared_ptr<const kopia::KopiaExecutor> executor) {
  FlowServices s;
  s.signIn = [&session](const api::LoginBody& body) { return session::login(session, body); };
  s.hasAccessToken = [&session] {
    const auto token = session.accessToken();
    // A present but empty token counts as no token.
    return token && !token->empty();
  };
  s.accountId = [&session]() -> std::optional<std::string> {
    const auto account = session.account();
    // An id is given only when the account object has a string "id"; a missing account, a missing
    // key or a numeric id all give nullopt.
    if (!account || !account->contains("id") || !(*account)["id"].is_string()) return std::nullopt;
    return (*account)["id"].get<std::string>();
  };
  s.clearSession = [&session] { session.clear(); };

  s.getAccountMasterKdf = [&session] { return api::getAccountMasterKdf(session.accessToken().get()); };
  s.getAccountMasterKdfParams = [&session] { return api::getAccountMasterKdfParams(session.accessToken().get()); };
  s.setAccountMasterKdf = [&session](const std::string& sealed) -> ApiResult<void> {
    auto stored = api::setAccountMasterKdf(session.accessToken().get(), {{"recovery_key_sealed", sealed}});
    // The service's reply body is dropped: callers see only the error, or an empty success.
    if (!stored) return std::unexpected(std::move(stored.error()));
    return {};
  };
  s.getMasterUnsealStatus = [&session] { return api::getMasterUnsealStatus(session.accessToken().get()); };
  s.recordMasterUnsealAttempt = [&session](bool success) {
    return api::recordMasterUnsealAttempt(session.accessToken().get(), success);
  };

  s.createSnapshotRecord = [&session](const nlohmann::json& body) {
    return api::createSnapshot(session.accessToken().get(), body);
  };

  s.findLocalRepo = [executor](const std::string& accountId,
                               const base::SecretBytes& password) -> std::optional<std::string> {
    // A remembered config wins. Only without one is the disk examined, which lets the
    // damaged-store case in the live test reconnect to the repository that is still on disk.
    if (auto remembered = vault::loadRepoConfigForAccount(accountId)) return remembered;
    const auto paths = vault::resolveRepoPaths(accountId);
    if (!paths || !holdsSomething(paths->repoPath)) return std::nullopt;
    auto connected = vault::connectLocalRepo(repoInput(accountId, password, executor));
    // A failed reconnect is logged with its code and then reported as "no repository here", so the
    // caller goes on as if none existed.
    if (!connected) {
      log::warn(LOG_TARGET, "existing repository could not be reconnected", {{"code", connected.error().code}});
      return std::nullopt;
    }
    log::info(LOG_TARGET, "existing repository reconnected", {});
    return connected->configFile;
  };
  s.initLocalRepo = [executor](const std::string& accountId, const base::SecretBytes& password) -> RepoResult {
    const auto input = repoInput(accountId, password, executor);
    const auto paths = vault::resolveRepoPaths(accountId);
    // A folder that already holds something is connected to, never initialised over; the result of
    // that connect is returned as it is, so a folder with unrelated files fails here.
    if (paths && holdsSomething(paths->repoPath)) return vault::connectLocalRepo(input);
    return vault::initLocalRepo(input);
  };
  s.restoreFromOffsite = [executor](const std::string& accountId, const base::SecretBytes& masterKey,
                                    const base::SecretBytes& repoPassword, const offsite::OffsiteTarget& target,
                                    const base::SecretBytes& secret) {
    // No cancel token is passed, so this entry offers no way to stop the restore part-way.
    return offsite::restoreFromOffsite({.accountId = accountId,
                                        .masterKey = &masterKey,
                                        .repoPassword = &repoPassword,
                                        .target = target,
                                        .secret = &secret,
                                        .executor = executor.get(),
                                        .cancel = nullptr});
  };
  return s;
}

}  // namespace zelvora::flows
