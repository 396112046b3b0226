/*
 * Decodes the account's base64 salt, runs the crypto self-test, then derives the master key from
 * the password's text with progress reported.
 */
#include "core/flows/account_key.h"

#include "core/crypto/encoding.h"
#include "core/crypto/self_test.h"

namespace zelvora::flows {

std::expected<crypto::DerivedMasterKey, crypto::CryptoError> deriveAccountMasterKey(
    const base::SecretBytes& password, std::string_view saltB64, const crypto::ProgressCallback& progress) {
  auto salt = crypto::decodeBase64(saltB64);
  if (!salt) return std::unexpected(salt.error());
  // Runs only after the salt decoded, so a bad salt is reported even when the self-test would
  // fail.
  if (auto tested = crypto::runCryptoSelfTest(); !tested) return std::unexpected(tested.error());
  return crypto::deriveDesktopMasterKey(base::revealText(password), *salt, progress);
}

}  // namespace zelvora::flows
