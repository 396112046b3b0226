// Where the offsite target and the last copy's outcome are kept: the core's
// own store file "zelvora.json" (the page's store plug-in cannot open it),
// one key each per account:
//
//   "offsiteTarget." + account id   {endpoint, bucket, region, prefix,
//                                    accessKeyId, disableTls, secretSealed,
//                                    updatedAt}
//   "offsiteSync." + account id     the last copy's record (SyncRecord)
//
// The secret access key is stored only sealed: AES-256-GCM (the key
// hierarchy's sealed container) under a key derived from the account's master
// key by HKDF-SHA256 with its own info text, standard base64. Without the
// master password nothing in the file opens it. Every write is atomic (the
// store writes the whole file to a temporary and renames it).
//
// Thread safety: every function may be called from any thread; the store
// serialises its writes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/secret_bytes.h"
#include "core/offsite/offsite_target.h"

namespace zelvora::offsite {

inline constexpr std::string_view OFFSITE_TARGET_KEY_PREFIX = "offsiteTarget.";
inline constexpr std::string_view OFFSITE_SYNC_KEY_PREFIX = "offsiteSync.";
inline constexpr std::string_view OFFSITE_SECRET_INFO = "offsite-secret-key.v1";

// The sealed secret does not open with this master key (another account's,
// or a damaged record): the accountant enters the secret again.
inline constexpr const char* OFFSITE_SECRET_UNREADABLE = "OFFSITE_SECRET_UNREADABLE";
inline constexpr const char* OFFSITE_STORE_FAILED = "OFFSITE_STORE_FAILED";
// The master key is not in the vault (locked, signed out).
inline constexpr const char* OFFSITE_VAULT_LOCKED = "OFFSITE_VAULT_LOCKED";

struct StoredTarget {
  OffsiteTarget target;
  std::string secretSealed;  // base64 of the sealed container
  std::string updatedAt;     // ISO 8601 UTC
};

// One copy to the target, as the settings and the dashboard show it. The last
// success's time and size outlive later failures.
struct SyncRecord {
  std::string at;  // when it ended, ISO 8601 UTC
  bool ok = false;
  std::string trigger;  // "schedule", "manual" (a run now) or "settings"
  std::uint64_t bytes = 0;    // copied this time
  std::uint64_t objects = 0;  // copied this time
  std::int64_t durationMs = 0;
  std::string errorCode;  // failed only
  std::string errorMessage;
  std::string lastSuccessAt;  // empty: never succeeded
  std::uint64_t lastSuccessBytes = 0;
  int failuresInRow = 0;

  [[nodiscard]] nlohmann::json toJson() const;
  static std::optional<SyncRecord> fromJson(const nlohmann::json& value);
};

// Seals the secret under the account's master key; gives base64.
base::Result<std::string> sealSecret(const base::SecretBytes& masterKey, const base::SecretBytes& secret);
// Opens what sealSecret gave; OFFSITE_SECRET_UNREADABLE when it does not open.
base::Result<base::SecretBytes> openSecret(const base::SecretBytes& masterKey, std::string_view sealedB64);

// The account's target, or none (absent, or a record that does not read).
std::optional<StoredTarget> loadTarget(std::string_view accountId);
base::Result<void> saveTarget(std::string_view accountId, const StoredTarget& stored);
// Forgets the target and its last copy's record.
base::Result<void> removeTarget(std::string_view accountId);

std::optional<SyncRecord> loadSyncRecord(std::string_view accountId);
base::Result<void> saveSyncRecord(std::string_view accountId, const SyncRecord& record);
// Forgets the last copy's record (the target moved to another place).
base::Result<void> forgetSyncRecord(std::string_view accountId);

}  // namespace zelvora::offsite
