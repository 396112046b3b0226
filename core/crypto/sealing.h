// The recovery key and the sealed container.
//
// Container layout (any 32-byte key, any plaintext):
//   [0] version 0x01 | [1..12] IV | [13..28] GCM tag | [29..] ciphertext
// AES-256-GCM, fresh 12-byte IV per seal, no associated data, 128-bit tag.
// The sealed recovery key is 61 bytes; on the service it is standard base64
// with padding (84 characters).
//
// Opening a container is also how a master password is verified: a wrong
// password gives a wrong key and the tag check fails; no plaintext comes out.
//
// Threads: all functions are pure and may run on any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/crypto/crypto_error.h"
#include "base/secret_bytes.h"

namespace zelvora::crypto {

inline constexpr std::uint8_t SEALED_VERSION = 0x01;
inline constexpr std::size_t SEAL_IV_BYTES = 12;
inline constexpr std::size_t SEAL_TAG_BYTES = 16;
inline constexpr std::size_t SEAL_HEADER_BYTES = 1 + SEAL_IV_BYTES + SEAL_TAG_BYTES;  // 29
inline constexpr std::size_t RECOVERY_KEY_BYTES = 32;
inline constexpr std::size_t SEALED_RECOVERY_KEY_BYTES = SEAL_HEADER_BYTES + RECOVERY_KEY_BYTES;  // 61

struct RecoveryKey {
  base::SecretBytes formatted;  // 13 groups of 4, joined with "-": 64 characters
  base::SecretBytes flat;       // 52 characters of RFC 4648 base32
  base::SecretBytes raw;        // 32 random bytes
};

RecoveryKey generateRecoveryKey();
RecoveryKey generateDesktopRecoveryKey();
// The display form of a flat text (groups of 4 joined with "-").
base::SecretBytes formatRecoveryKey(const base::SecretBytes& flat);

std::expected<std::vector<std::uint8_t>, CryptoError> sealAesGcm(const base::SecretBytes& key,
                                                                  std::span<const std::uint8_t> plaintext);
std::expected<base::SecretBytes, CryptoError> unsealAesGcm(const base::SecretBytes& key,
                                                     std::span<const std::uint8_t> sealed);

std::expected<std::vector<std::uint8_t>, CryptoError> sealRecoveryKey(const base::SecretBytes& masterKey,
                                                                       const base::SecretBytes& recoveryKey);
std::expected<base::SecretBytes, CryptoError> unsealRecoveryKey(const base::SecretBytes& masterKey,
                                                          std::span<const std::uint8_t> sealed);

// Seal and encode for the service's `recovery_key_sealed`.
std::expected<std::string, CryptoError> sealRecoveryKeyForUpload(const base::SecretBytes& masterKey,
                                                                 const base::SecretBytes& recoveryKeyBytes);
std::expected<base::SecretBytes, CryptoError> unsealRecoveryKeyFromServer(const base::SecretBytes& masterKey,
                                                                    std::string_view sealedB64);

// Test seam: AES-256-GCM with a caller-chosen IV (known-answer vectors).
std::expected<std::vector<std::uint8_t>, CryptoError> sealAesGcmWithIv(
    const base::SecretBytes& key, std::span<const std::uint8_t> iv, std::span<const std::uint8_t> plaintext);

}  // namespace zelvora::crypto
