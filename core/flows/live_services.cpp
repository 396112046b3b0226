#include "core/flows/live_services.h"

#include "core/api/master_kdf.h"
#include "core/api/unseal.h"
#include "core/vault/repo_lifecycle.h"

namespace zelvora::flows {

CallFailure toCallFailure(const api::ApiFailure& failure) {
  CallFailure f;
  f.apiError = failure.isApiError();
  f.status = failure.isApiError() ? failure.apiError().status : 0;
  f.code = failure.code();
  f.message = failure.message();
  f.details = failure.details();
  return f;
}

FlowServices makeLiveFlowServices(session::AuthState& session,
                                  std::shared_ptr<const kopia::KopiaExecutor> executor) {
  FlowServices s;
  s.getAccountMasterKdf = [&session]() -> CallResult<std::optional<nlohmann::json>> {
    const auto token = session.accessToken();
    auto r = api::getAccountMasterKdf(token.get());
    if (!r) {
      return std::unexpected(toCallFailure(r.error()));
    }
    if (!r->has_value()) {
      return std::optional<nlohmann::json>();
    }
    const auto& k = **r;
    return std::optional<nlohmann::json>(
        nlohmann::json{{"salt", k.salt}, {"params", k.params}, {"recovery_key_sealed", k.recoveryKeySealed}});
  };
  s.getAccountMasterKdfParams = [&session]() -> CallResult<nlohmann::json> {
    const auto token = session.accessToken();
    auto r = api::getAccountMasterKdfParams(token.get());
    if (!r) {
      return std::unexpected(toCallFailure(r.error()));
    }
    return nlohmann::json{{"salt", r->salt}, {"params", r->params}};
  };
  s.setAccountMasterKdf = [&session](const std::string& sealed) -> CallResult<nlohmann::json> {
    const auto token = session.accessToken();
    auto r = api::setAccountMasterKdf(token.get(), {{"recovery_key_sealed", sealed}});
    if (!r) {
      return std::unexpected(toCallFailure(r.error()));
    }
    return *r;
  };
  s.getMasterUnsealStatus = [&session]() -> CallResult<nlohmann::json> {
    const auto token = session.accessToken();
    auto r = api::getMasterUnsealStatus(token.get());
    if (!r) {
      return std::unexpected(toCallFailure(r.error()));
    }
    return nlohmann::json{{"locked", r->locked},
                          {"recent_failure_count", r->recentFailureCount},
                          {"window_minutes", r->windowMinutes},
                          {"retry_after_seconds", r->retryAfterSeconds ? nlohmann::json(*r->retryAfterSeconds)
                                                                       : nlohmann::json(nullptr)}};
  };
  s.recordMasterUnsealAttempt = [&session](bool success) -> CallResult<void> {
    const auto token = session.accessToken();
    auto r = api::recordMasterUnsealAttempt(token.get(), success);
    if (!r) {
      return std::unexpected(toCallFailure(r.error()));
    }
    return {};
  };
  s.hasAccessToken = [&session] {
    const auto token = session.accessToken();
    return token && !token->empty();
  };
  s.accountId = [&session]() -> std::optional<std::string> {
    auto account = session.account();
    if (!account || !account->contains("id") || !(*account)["id"].is_string()) {
      return std::nullopt;
    }
    return (*account)["id"].get<std::string>();
  };
  s.clearSession = [&session] { session.clear(); };
  s.initLocalRepo = [executor](const std::string& accountId, const base::SecretBytes& password) {
    vault::LocalRepoInput input;
    input.accountId = accountId;
    input.password = &password;
    input.executor = executor.get();
    return vault::initLocalRepo(input);
  };
  s.loadRepoConfigForAccount = [](const std::string& accountId) { return vault::loadRepoConfigForAccount(accountId); };
  return s;
}

}  // namespace zelvora::flows
