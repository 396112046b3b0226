// The repository's key hierarchy.
//
//   KOPIA_PASSWORD ──Argon2id(salt, stored limits)──▶ wrapping key
//   wrapping key ──AES-256-GCM──▶ opens the wrapped master key (32 random bytes)
//   master key ──HKDF-SHA256(label)──▶ blob key    (AES-256-GCM of every blob)
//                                   ├▶ id key      (HMAC-SHA256 content ids)
//                                   └▶ chunker key (the gear table of the chunker)
//
// Changing the password only rewraps the master key; content stays as it is.
// Every key lives in a SecretBytes and is zeroed when dropped.
//
// Thread safety: RepositoryKeys is immutable after construction; its members'
// const methods may be used from several threads.
#pragma once

#include <cstdint>
#include <memory>

#include "base/secret_bytes.h"
#include "engine/common/error.h"
#include "engine/crypto/cipher.h"
#include "engine/crypto/keyed_hash.h"

namespace zelvora::engine {

struct KdfParams {
  std::uint64_t opsLimit = 3;                // Argon2id passes
  std::uint64_t memLimit = 64ull << 20;      // Argon2id memory in bytes
  Bytes salt;                                // 16 random bytes per repository
};

// Upper bounds on the stored Argon2id limits: far above the defaults (3
// passes, 64 MiB), low enough that one derivation stays in seconds.
inline constexpr std::uint64_t MAX_KDF_OPS = 32;
inline constexpr std::uint64_t MAX_KDF_MEMORY = 1ull << 30;

// Argon2id of the password; fails with CORRUPT for a wrong salt length or
// limits outside libsodium's minimums and the bounds above.
Result<base::SecretBytes> deriveWrappingKey(const base::SecretBytes& password, const KdfParams& params);

// HKDF-SHA256 of `master` with `label` as info, 32 bytes.
base::SecretBytes deriveSubkey(const base::SecretBytes& master, std::string_view label);

struct RepositoryKeys {
  explicit RepositoryKeys(const base::SecretBytes& master);

  Cipher blobCipher;
  KeyedHash idHash;
  base::SecretBytes chunkerKey;
};

}  // namespace zelvora::engine
