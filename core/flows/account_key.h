// The account's master key from a typed master password, as the setup and
// unlock flows both derive it: the salt the service keeps for the account
// (standard base64), Argon2id at the fixed parameters, progress reported as
// it runs.
//
// Threads: blocks for the whole derivation; call from a flow's step, outside
// its lock.
#pragma once

#include <expected>
#include <string_view>

#include "base/secret_bytes.h"
#include "core/crypto/crypto_error.h"
#include "core/crypto/master_key.h"

namespace zelvora::flows {

// Fails with the salt's decoding failure, a failed crypto self-test, or the
// derivation's own failure.
std::expected<crypto::DerivedMasterKey, crypto::CryptoError> deriveAccountMasterKey(
    const base::SecretBytes& password, std::string_view saltB64, const crypto::ProgressCallback& progress);

}  // namespace zelvora::flows
