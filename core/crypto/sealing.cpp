/*
 * Creates recovery keys and seals them under the master key with AES-256-GCM through OpenSSL's EVP
 * interface. A recovery key is 32 random bytes, shown as base32 in hyphenated groups of four.
 * Sealing writes a container of one version byte, the IV, the GCM tag and the ciphertext. The
 * recovery-key wrappers add exact-size checks on top of the generic seal and open, and the upload
 * pair adds standard base64 for the service.
 */
#include "core/crypto/sealing.h"

#include <openssl/evp.h>
#include <sodium.h>

#include <fmt/format.h>
#include <memory>

#include "core/crypto/encoding.h"

namespace zelvora::crypto {
namespace {

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Wraps the context so it is freed on every return path of the cipher calls.
CipherCtx newCtx() { return CipherCtx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free); }

// OpenSSL's cipher calls take their lengths as int.
int asInt(std::size_t n) { return static_cast<int>(n); }

}  // namespace

RecoveryKey generateRecoveryKey() {
  base::ensureSodium();
  base::SecretBytes raw(RECOVERY_KEY_BYTES);
  auto w = raw.writable();
  // Fills the key from libsodium's random source.
  randombytes_buf(w.data(), w.size());
  // 32 bytes give a 52-character flat form, and grouping adds 12 hyphens for 64.
  base::SecretBytes flat = encodeBase32Secret(reveal(raw));
  base::SecretBytes formatted = formatRecoveryKey(flat);
  return RecoveryKey{std::move(formatted), std::move(flat), std::move(raw)};
}

RecoveryKey generateDesktopRecoveryKey() { return generateRecoveryKey(); }

base::SecretBytes formatRecoveryKey(const base::SecretBytes& flat) {
  const auto in = reveal(flat);
  // The group count rounds up: 52 characters give 13 groups and so 12 hyphens.
  const std::size_t groups = (in.size() + 3) / 4;
  // An empty input gets length zero, so 0 + 0 - 1 is never computed.
  base::SecretBytes out(groups == 0 ? 0 : in.size() + groups - 1);
  auto w = out.writable();
  std::size_t j = 0;
  for (std::size_t i = 0; i < in.size(); ++i) {
    // A hyphen goes before every group but the first, so none trails.
    if (i > 0 && i % 4 == 0) {
      w[j++] = '-';
    }
    w[j++] = in[i];
  }
  return out;
}

std::expected<std::vector<std::uint8_t>, CryptoError> sealAesGcmWithIv(
    const base::SecretBytes& key, std::span<const std::uint8_t> iv, std::span<const std::uint8_t> plaintext) {
  if (key.size() != 32) {
    return std::unexpected(CryptoError{CRYPTO_INVALID_INPUT, "sealAesGcm: anahtar 32 byte olmalı"});
  }
  if (iv.size() != SEAL_IV_BYTES) {
    return std::unexpected(CryptoError{CRYPTO_INVALID_INPUT, "sealAesGcm: IV 12 byte olmalı"});
  }
  // GCM adds no padding, so the output is the header plus exactly the plaintext's length: 32 bytes
  // give 61.
  std::vector<std::uint8_t> out(SEAL_HEADER_BYTES + plaintext.size());
  out[0] = SEALED_VERSION;
  std::copy(iv.begin(), iv.end(), out.begin() + 1);
  auto ctx = newCtx();
  int len = 0;
  std::uint8_t* ct = out.data() + SEAL_HEADER_BYTES;
  // The tag sits between the IV and the ciphertext and is filled only after encryption finishes.
  std::uint8_t* tag = out.data() + 1 + SEAL_IV_BYTES;
  // Cipher selection, IV length, then key and IV, in that order, since the 12-byte IV length must
  // be set before the IV is loaded. An empty plaintext skips the update call.
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, asInt(SEAL_IV_BYTES), nullptr) != 1 ||
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, reveal(key).data(), iv.data()) != 1 ||
      (!plaintext.empty() &&
       EVP_EncryptUpdate(ctx.get(), ct, &len, plaintext.data(), asInt(plaintext.size())) != 1) ||
      EVP_EncryptFinal_ex(ctx.get(), ct + len, &len) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, asInt(SEAL_TAG_BYTES), tag) != 1) {
    return std::unexpected(CryptoError{CRYPTO_INTERNAL, "sealAesGcm: şifreleme başarısız"});
  }
  return out;
}

std::expected<std::vector<std::uint8_t>, CryptoError> sealAesGcm(const base::SecretBytes& key,
                                                                  std::span<const std::uint8_t> plaintext) {
  base::ensureSodium();
  std::uint8_t iv[SEAL_IV_BYTES];
  // A fresh random IV per call, so sealing the same plaintext twice gives different containers.
  randombytes_buf(iv, sizeof iv);
  return sealAesGcmWithIv(key, iv, plaintext);
}

std::expected<base::SecretBytes, CryptoError> unsealAesGcm(const base::SecretBytes& key,
                                                     std::span<const std::uint8_t> sealed) {
  if (key.size() != 32) {
    return std::unexpected(CryptoError{CRYPTO_INVALID_INPUT, "unsealAesGcm: anahtar 32 byte olmalı"});
  }
  // The header alone is the version, IV and tag, so anything shorter has no tag to check.
  if (sealed.size() < SEAL_HEADER_BYTES) {
    return std::unexpected(CryptoError{CRYPTO_INVALID_INPUT, "unsealAesGcm: sealed payload çok kısa"});
  }
  if (sealed[0] != SEALED_VERSION) {
    return std::unexpected(CryptoError{
        CRYPTO_UNSUPPORTED, fmt::format("unsealAesGcm: desteklenmeyen versiyon {}", sealed[0])});
  }
  const auto iv = sealed.subspan(1, SEAL_IV_BYTES);
  // The tag is copied into its own buffer to hand to the SET_TAG control.
  auto tag = std::vector<std::uint8_t>(sealed.begin() + 1 + SEAL_IV_BYTES,
                                       sealed.begin() + SEAL_HEADER_BYTES);
  const auto ct = sealed.subspan(SEAL_HEADER_BYTES);
  // Decrypt into locked memory; on a tag mismatch the buffer is wiped with it.
  base::SecretBytes plain(ct.size());
  auto w = plain.writable();
  auto ctx = newCtx();
  int len = 0;
  // The tag must be set before the final call, which checks it. Every failure in the chain,
  // including a wrong key, maps to CRYPTO_OPEN_FAILED.
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, asInt(SEAL_IV_BYTES), nullptr) != 1 ||
      EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, reveal(key).data(), iv.data()) != 1 ||
      (!ct.empty() && EVP_DecryptUpdate(ctx.get(), w.data(), &len, ct.data(), asInt(ct.size())) != 1) ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, asInt(SEAL_TAG_BYTES), tag.data()) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), w.data() + len, &len) != 1) {
    return std::unexpected(CryptoError{CRYPTO_OPEN_FAILED, "unsealAesGcm: doğrulama başarısız"});
  }
  return plain;
}

std::expected<std::vector<std::uint8_t>, CryptoError> sealRecoveryKey(const base::SecretBytes& masterKey,
                                                                       const base::SecretBytes& recoveryKey) {
  // Only 32-byte recovery keys are sealed, so each sealed one is 61 bytes.
  if (recoveryKey.size() != RECOVERY_KEY_BYTES) {
    return std::unexpected(CryptoError{
        CRYPTO_INVALID_INPUT, fmt::format("sealRecoveryKey: recovery key {} byte olmalı, {} byte alındı",
                                          RECOVERY_KEY_BYTES, recoveryKey.size())});
  }
  return sealAesGcm(masterKey, reveal(recoveryKey));
}

std::expected<base::SecretBytes, CryptoError> unsealRecoveryKey(const base::SecretBytes& masterKey,
                                                          std::span<const std::uint8_t> sealed) {
  // Exact-length and version checks run before decryption, so malformed blobs are reported as
  // invalid or unsupported rather than as a failed open.
  if (sealed.size() != SEALED_RECOVERY_KEY_BYTES) {
    return std::unexpected(CryptoError{
        CRYPTO_INVALID_INPUT, fmt::format("unsealRecoveryKey: sealed {} byte olmalı, {} byte alındı",
                                          SEALED_RECOVERY_KEY_BYTES, sealed.size())});
  }
  if (sealed[0] != SEALED_VERSION) {
    return std::unexpected(CryptoError{
        CRYPTO_UNSUPPORTED, fmt::format("unsealRecoveryKey: desteklenmeyen versiyon {}", sealed[0])});
  }
  auto plain = unsealAesGcm(masterKey, sealed);
  if (!plain) {
    return plain;
  }
  if (plain->size() != RECOVERY_KEY_BYTES) {
    return std::unexpected(CryptoError{CRYPTO_INTERNAL, "unsealRecoveryKey: beklenmeyen uzunluk"});
  }
  return plain;
}

std::expected<std::string, CryptoError> sealRecoveryKeyForUpload(const base::SecretBytes& masterKey,
                                                                 const base::SecretBytes& recoveryKeyBytes) {
  auto sealed = sealRecoveryKey(masterKey, recoveryKeyBytes);
  if (!sealed) {
    return std::unexpected(sealed.error());
  }
  // Standard padded base64: 61 bytes become 84 characters ending in "==".
  return encodeBase64(*sealed);
}

std::expected<base::SecretBytes, CryptoError> unsealRecoveryKeyFromServer(const base::SecretBytes& masterKey,
                                                                    std::string_view sealedB64) {
  // Malformed text comes back as CRYPTO_INVALID_INPUT before the key is used.
  auto sealed = decodeBase64(sealedB64);
  if (!sealed) {
    return std::unexpected(sealed.error());
  }
  return unsealRecoveryKey(masterKey, *sealed);
}

}  // namespace zelvora::crypto
