// Records of the account's key derivation: the Argon2id parameter record, the
// base64 byte strings (salt, sealed recovery key), the three key-derivation
// calls and the two text forms of the recovery key.
//
// Thread safety: schemas are built once and immutable; call from any thread.
#pragma once

#include <string_view>

#include "records/schema.h"

namespace zelvora::records {

inline constexpr std::string_view BASE64_MESSAGE = "Geçersiz base64 içerik.";
inline constexpr std::string_view RECOVERY_KEY_FLAT_MESSAGE = "Recovery key 52 karakter base32 (A-Z, 2-7) olmalı";
inline constexpr std::string_view RECOVERY_KEY_FORMATTED_MESSAGE =
    "Recovery key 13 × 4 karakterlik tireyle ayrılmış biçimde olmalı";

// Strict: version ≥ 1, algorithm "argon2id", m 8192..1048576, t 1..10, p 1..16.
const Schema& kdfParamsSchema();
// Standard base64 text: at least one character of A–Z a–z 0–9 + / =.
const Schema& base64Schema();
// GET /accounts/me/master-kdf-params reply: {data: {salt, params}}.
const Schema& masterKdfParamsResponseSchema();
// GET /accounts/me/master-kdf reply: {data: {salt, params, recovery_key_sealed,
// set_at?}}; set_at (ISO 8601 or null) is when the record was last set.
const Schema& masterKdfResponseSchema();
// POST /accounts/me/master-kdf body: {recovery_key_sealed}, strict.
const Schema& setMasterKdfBodySchema();
// POST /accounts/me/master-kdf reply: {data: {set_at}}.
const Schema& setMasterKdfResponseSchema();
// The recovery key as 52 base32 characters, and as 13 dash-joined groups of 4.
const Schema& recoveryKeyFlatSchema();
const Schema& recoveryKeyFormattedSchema();

}  // namespace zelvora::records
