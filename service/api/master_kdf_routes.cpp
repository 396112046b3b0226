// The account's key-derivation record: salt and parameters fixed when the
// account was created, and the sealed recovery key stored once by the first
// device that finishes setup.
#include "records/master_kdf.h"
#include "service/api/routes.h"
#include "service/api/validation.h"
#include "service/common/codec.h"
#include "service/storage/database.h"

namespace zelvora::service {
namespace {

// Version byte, 12-byte IV, 32-byte key, 16-byte tag.
constexpr std::size_t SEALED_RECOVERY_KEY_BYTES = 61;

// 404 when no device has stored the sealed recovery key yet.
ApiError kdfNotSet() {
  return {404, "MASTER_KDF_NOT_SET", "Master anahtar kaydı henüz oluşturulmamış.",
          "The master key record has not been set yet.", {}};
}

// 409 when a sealed recovery key is already stored.
ApiError kdfAlreadySet() {
  return {409, "MASTER_KDF_ALREADY_SET", "Master anahtar kaydı zaten oluşturulmuş.",
          "The master key record is already set.", {}};
}

// One account's key-derivation columns; sealed and setAt stay empty until the first successful
// POST.
struct KdfRow {
  std::string salt;
  nlohmann::json params;
  std::optional<std::string> sealed;
  std::optional<std::string> setAt;
};

// The account of a valid token must exist, so a missing row throws StorageFailure instead of
// answering 404.
KdfRow readKdf(const Connection& conn, const std::string& accountId) {
  auto stmt = conn.query("SELECT kdf_salt, kdf_params, recovery_key_sealed, kdf_set_at FROM accounts WHERE id = ?",
                         accountId);
  if (!stmt.step()) throw StorageFailure("account of a valid token is missing");
  // The salt is read as a blob and the params parsed from JSON text.
  return KdfRow{stmt.blob(0), nlohmann::json::parse(stmt.text(1)), stmt.optionalText(2), stmt.optionalText(3)};
}

}  // namespace

void addMasterKdfRoutes(Router& router, ServiceContext& ctx) {
  // Answers even before a key is sealed, returning only the base64 salt and the params.
  router.add("GET", "/v1/accounts/me/master-kdf-params", Access::Token, [&ctx](RequestContext& req) -> Result {
    auto row = ctx.db.transaction([&](Connection& conn) { return readKdf(conn, req.who().accountId); });
    return Reply::json({{"data", {{"salt", base64Encode(row.salt)}, {"params", row.params}}}});
  });

  router.add("GET", "/v1/accounts/me/master-kdf", Access::Token, [&ctx](RequestContext& req) -> Result {
    auto row = ctx.db.transaction([&](Connection& conn) { return readKdf(conn, req.who().accountId); });
    // Without a sealed key this route answers 404 rather than partial data.
    if (!row.sealed) return std::unexpected(kdfNotSet());
    return Reply::json(
        {{"data",
          {{"salt", base64Encode(row.salt)},
           {"params", row.params},
           {"recovery_key_sealed", *row.sealed},
           {"set_at", row.setAt ? nlohmann::json(*row.setAt) : nlohmann::json(nullptr)}}}});
  });

  router.add("POST", "/v1/accounts/me/master-kdf", Access::Token, [&ctx](RequestContext& req) -> Result {
    auto body = validBody(req, records::setMasterKdfBodySchema());
    if (!body) return std::unexpected(body.error());
    const auto sealedText = (*body)["recovery_key_sealed"].get<std::string>();
    // The text is stored exactly as sent; decoding only checks that it is base64 of exactly 61
    // bytes.
    const auto sealed = base64Decode(sealedText);
    if (!sealed || sealed->size() != SEALED_RECOVERY_KEY_BYTES) {
      return std::unexpected(memberError(
          "recovery_key_sealed", "Mühürlü kurtarma anahtarı 61 baytın base64 biçimi (84 karakter) olmalı."));
    }
    // The same timestamp is written and returned in the reply.
    const std::string setAt = isoTime(req.now);
    return ctx.db.transaction([&](Connection& conn) -> Result {
      // Set once: the first device to finish setup wins.
      conn.run(
          "UPDATE accounts SET recovery_key_sealed = ?, kdf_set_at = ? WHERE id = ? AND recovery_key_sealed IS NULL",
          sealedText, setAt, req.who().accountId);
      // Zero changes means a sealed key was already stored, so the later device gets 409 and the
      // first value is kept.
      if (conn.changes() == 0) return std::unexpected(kdfAlreadySet());
      return Reply::json({{"data", {{"set_at", setAt}}}}, 201);
    });
  });
}

}  // namespace zelvora::service
