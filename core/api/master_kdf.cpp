/*
 * Reads and writes the account's master KDF settings at "/accounts/me/master-kdf" and its
 * "-params" path, each reply checked against a records schema by apiFetch before its data field is
 * unpacked. The two readers of the set record turn a 404 with MASTER_KDF_NOT_SET into an empty
 * optional, so "not set yet" is a value rather than a failure. setAccountMasterKdf checks its body
 * locally before anything is sent.
 */
#include "core/api/master_kdf.h"

#include "core/api/auth.h"
#include "records/master_kdf.h"

namespace zelvora::api {

std::expected<MasterKdfParams, ApiFailure> getAccountMasterKdfParams(const base::SecretBytes* accessToken,
                                                                     const CancelToken* signal) {
  auto reply = apiFetch("/accounts/me/master-kdf-params", {.accessToken = accessToken, .signal = signal},
                        &records::masterKdfParamsResponseSchema());
  if (!reply) return std::unexpected(std::move(reply.error()));
  auto& data = (*reply)["data"];
  // Relies on the schema given to apiFetch for the shape of data: salt is read as a string and
  // params is moved out without further checks.
  return MasterKdfParams{.salt = data["salt"].get<std::string>(), .params = std::move(data["params"])};
}

std::expected<std::optional<MasterKdf>, ApiFailure> getAccountMasterKdf(const base::SecretBytes* accessToken,
                                                                        const CancelToken* signal) {
  auto reply = apiFetch("/accounts/me/master-kdf", {.accessToken = accessToken, .signal = signal},
                        &records::masterKdfResponseSchema());
  if (!reply) {
    // Only this error code on a 404 means there is no record; any other 404 or status is passed on
    // as a failure.
    if (reply.error().is(404, MASTER_KDF_NOT_SET)) return std::optional<MasterKdf>{};
    return std::unexpected(std::move(reply.error()));
  }
  auto& data = (*reply)["data"];
  return MasterKdf{.salt = data["salt"].get<std::string>(),
                   .params = std::move(data["params"]),
                   .recoveryKeySealed = data["recovery_key_sealed"].get<std::string>()};
}

std::expected<std::optional<std::string>, ApiFailure> getAccountMasterKdfSetAt(const base::SecretBytes* accessToken,
                                                                               const CancelToken* signal) {
  // Fetches the same record as getAccountMasterKdf but keeps only set_at.
  auto reply = apiFetch("/accounts/me/master-kdf", {.accessToken = accessToken, .signal = signal},
                        &records::masterKdfResponseSchema());
  if (!reply) {
    if (reply.error().is(404, MASTER_KDF_NOT_SET)) return std::optional<std::string>{};
    return std::unexpected(std::move(reply.error()));
  }
  // A missing set_at defaults to null, so a missing value and a non-string value both give an
  // empty optional rather than a failure.
  const auto& setAt = (*reply)["data"].value("set_at", nlohmann::json(nullptr));
  if (!setAt.is_string()) return std::optional<std::string>{};
  return std::optional(setAt.get<std::string>());
}

std::expected<nlohmann::json, ApiFailure> setAccountMasterKdf(const base::SecretBytes* accessToken,
                                                              const nlohmann::json& body,
                                                              const CancelToken* signal) {
  // An invalid body fails here with no request sent; the parsed result, not the caller's body, is
  // what goes out.
  auto validBody = records::setMasterKdfBodySchema().parse(body);
  if (!validBody) return std::unexpected(invalidRequestFrom(validBody.error()));
  auto reply = apiFetch("/accounts/me/master-kdf",
                        {.method = Method::Post, .body = std::move(*validBody), .accessToken = accessToken,
                         .signal = signal},
                        &records::setMasterKdfResponseSchema());
  if (!reply) return std::unexpected(std::move(reply.error()));
  return std::move((*reply)["data"]);
}

}  // namespace zelvora::api
