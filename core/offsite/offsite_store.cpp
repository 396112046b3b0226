/*
 * Keeps each account's offsite target and its last copy's record as JSON values in the core's
 * key-value store, and seals the target's secret access key. The secret is sealed by AES-GCM under
 * a 32-byte key derived by HKDF-SHA256 from the master key and OFFSITE_SECRET_INFO, then
 * base64-encoded, and openSecret reverses those steps. Store keys are a prefix plus the account
 * id, and each access goes through vault::openStore. Readers return nothing for a missing or
 * malformed value, while writers return OFFSITE_STORE_FAILED.
 */
#include "core/offsite/offsite_store.h"

#include "core/crypto/encoding.h"
#include "core/crypto/master_key.h"
#include "core/crypto/sealing.h"
#include "core/vault/kv_store.h"
#include "core/vault/repo_lifecycle.h"

namespace zelvora::offsite {
namespace {

using nlohmann::json;

// The span points into the caller's text without copying, so it is valid only while that text
// lives.
std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The salt is empty and the info text is fixed, so a given master key always derives the same
// sealing key. A master key of any other length is refused before derivation.
base::Result<base::SecretBytes> sealingKey(const base::SecretBytes& masterKey) {
  if (masterKey.size() != crypto::MASTER_KEY_LENGTH) {
    return base::fail(base::Error::local(crypto::CRYPTO_INVALID_INPUT, "the master key must be 32 bytes"));
  }
  return crypto::hkdfSha256(reveal(masterKey), {}, bytesOf(OFFSITE_SECRET_INFO), 32);
}

// Any failure to open the store becomes OFFSITE_STORE_FAILED carrying the store's own message.
base::Result<std::shared_ptr<vault::KvStore>> store() {
  auto opened = vault::openStore(vault::REPO_STORE_NAME);
  if (!opened) return base::fail(base::Error::local(OFFSITE_STORE_FAILED, opened.error().message));
  return *opened;
}

std::string key(std::string_view prefix, std::string_view accountId) {
  return std::string(prefix) + std::string(accountId);
}

base::Result<void> put(std::string_view k, json value) {
  auto s = store();
  if (!s) return std::unexpected(std::move(s.error()));
  if (auto written = (*s)->set(k, std::move(value)); !written) {
    return base::fail(base::Error::local(OFFSITE_STORE_FAILED, written.error().message));
  }
  return {};
}

// A store that does not open reads as an absent value here, which is why the loaders can only say
// "none".
std::optional<json> get(std::string_view k) {
  auto s = store();
  if (!s) return std::nullopt;
  return (*s)->get(k);
}

// Reads a non-negative integer field, or 0 when it is missing, not an integer or negative. For
// example 7 gives 7 and -5 gives 0.
std::uint64_t count(const json& value, const char* name) {
  const auto it = value.find(name);
  if (it == value.end() || !it->is_number_integer()) return 0;
  return it->is_number_unsigned() || it->get<std::int64_t>() >= 0 ? it->get<std::uint64_t>() : 0;
}

std::string text(const json& value, const char* name) {
  const auto it = value.find(name);
  return it != value.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

json SyncRecord::toJson() const {
  return {{"at", at},
          {"ok", ok},
          {"trigger", trigger},
          {"bytes", bytes},
          {"objects", objects},
          {"durationMs", durationMs},
          {"errorCode", errorCode},
          {"errorMessage", errorMessage},
          {"lastSuccessAt", lastSuccessAt},
          {"lastSuccessBytes", lastSuccessBytes},
          {"failuresInRow", failuresInRow}};
}

// Only "at" (a string) and "ok" (a boolean) are required. Every other field falls back to empty or
// 0 when absent or of the wrong type.
std::optional<SyncRecord> SyncRecord::fromJson(const json& value) {
  if (!value.is_object() || !value.contains("at") || !value["at"].is_string() || !value.contains("ok") ||
      !value["ok"].is_boolean()) {
    return std::nullopt;
  }
  SyncRecord r;
  r.at = value["at"].get<std::string>();
  r.ok = value["ok"].get<bool>();
  r.trigger = text(value, "trigger");
  r.bytes = count(value, "bytes");
  r.objects = count(value, "objects");
  if (const auto it = value.find("durationMs"); it != value.end() && it->is_number_integer()) {
    r.durationMs = it->get<std::int64_t>();
  }
  r.errorCode = text(value, "errorCode");
  r.errorMessage = text(value, "errorMessage");
  r.lastSuccessAt = text(value, "lastSuccessAt");
  r.lastSuccessBytes = count(value, "lastSuccessBytes");
  if (const auto it = value.find("failuresInRow"); it != value.end() && it->is_number_integer()) {
    r.failuresInRow = it->get<int>();
  }
  return r;
}

// Sealing the same secret twice gives different strings, as the test shows, so the output cannot
// be compared to detect an unchanged secret.
base::Result<std::string> sealSecret(const base::SecretBytes& masterKey, const base::SecretBytes& secret) {
  auto k = sealingKey(masterKey);
  if (!k) return std::unexpected(std::move(k.error()));
  auto sealed = crypto::sealAesGcm(*k, reveal(secret));
  if (!sealed) return std::unexpected(std::move(sealed.error()));
  return crypto::encodeBase64(*sealed);
}

// A decode failure and an unseal failure both give OFFSITE_SECRET_UNREADABLE, so a wrong master
// key and a damaged record look the same. A master key of the wrong length gives the crypto error
// instead.
base::Result<base::SecretBytes> openSecret(const base::SecretBytes& masterKey, std::string_view sealedB64) {
  const auto unreadable = [] {
    return base::fail(base::Error::local(OFFSITE_SECRET_UNREADABLE,
                                         "the stored secret key does not open with this master key"));
  };
  auto k = sealingKey(masterKey);
  if (!k) return std::unexpected(std::move(k.error()));
  auto sealed = crypto::decodeBase64(sealedB64);
  if (!sealed) return unreadable();
  auto opened = crypto::unsealAesGcm(*k, *sealed);
  if (!opened) return unreadable();
  return std::move(*opened);
}

// An empty account id returns none without touching the store. A record without a bucket or a
// sealed secret counts as none.
std::optional<StoredTarget> loadTarget(std::string_view accountId) {
  if (accountId.empty()) return std::nullopt;
  const auto value = get(key(OFFSITE_TARGET_KEY_PREFIX, accountId));
  if (!value || !value->is_object()) return std::nullopt;
  StoredTarget s;
  s.target = OffsiteTarget::fromJson(*value);
  s.secretSealed = text(*value, "secretSealed");
  s.updatedAt = text(*value, "updatedAt");
  if (s.target.bucket.empty() || s.secretSealed.empty()) return std::nullopt;
  return s;
}

// Writes the target's fields plus the sealed secret and time as one value, replacing whatever the
// account had.
base::Result<void> saveTarget(std::string_view accountId, const StoredTarget& stored) {
  auto value = stored.target.toJson();
  value["secretSealed"] = stored.secretSealed;
  value["updatedAt"] = stored.updatedAt;
  return put(key(OFFSITE_TARGET_KEY_PREFIX, accountId), std::move(value));
}

namespace {

base::Result<void> removeKey(std::string_view prefix, std::string_view accountId) {
  auto s = store();
  if (!s) return std::unexpected(std::move(s.error()));
  if (auto removed = (*s)->remove(key(prefix, accountId)); !removed) {
    return base::fail(base::Error::local(OFFSITE_STORE_FAILED, removed.error().message));
  }
  return {};
}

}  // namespace

// The target goes first, and if removing it fails the sync record is left in place.
base::Result<void> removeTarget(std::string_view accountId) {
  if (auto removed = removeKey(OFFSITE_TARGET_KEY_PREFIX, accountId); !removed) return removed;
  return removeKey(OFFSITE_SYNC_KEY_PREFIX, accountId);
}

base::Result<void> forgetSyncRecord(std::string_view accountId) { return removeKey(OFFSITE_SYNC_KEY_PREFIX, accountId); }

// A stored value that fromJson rejects reads as no record.
std::optional<SyncRecord> loadSyncRecord(std::string_view accountId) {
  if (accountId.empty()) return std::nullopt;
  const auto value = get(key(OFFSITE_SYNC_KEY_PREFIX, accountId));
  if (!value) return std::nullopt;
  return SyncRecord::fromJson(*value);
}

base::Result<void> saveSyncRecord(std::string_view accountId, const SyncRecord& record) {
  return put(key(OFFSITE_SYNC_KEY_PREFIX, accountId), record.toJson());
}

}  // namespace zelvora::offsite
