#include "engine/crypto/keys.h"

#include <openssl/core_names.h>
#include <openssl/kdf.h>
#include <sodium.h>

#include <cstdlib>
#include <string>

namespace zelvora::engine {

Result<base::SecretBytes> deriveWrappingKey(const base::SecretBytes& password, const KdfParams& params) {
  base::ensureSodium();
  if (params.salt.size() != crypto_pwhash_SALTBYTES) return fail(CORRUPT, "the key derivation salt has a wrong length");
  // The limits come from an editable file and are read before anything is
  // authenticated: bound them before Argon2id runs, so a tampered record
  // fails at once instead of pinning the machine for hours.
  if (params.opsLimit < crypto_pwhash_OPSLIMIT_MIN || params.opsLimit > MAX_KDF_OPS ||
      params.memLimit < crypto_pwhash_MEMLIMIT_MIN || params.memLimit > MAX_KDF_MEMORY)
    return fail(CORRUPT, "the key derivation limits (" + std::to_string(params.opsLimit) + " passes, " +
                             std::to_string(params.memLimit >> 20) + " MiB) are outside what this engine accepts (" +
                             std::to_string(MAX_KDF_OPS) + " passes, " + std::to_string(MAX_KDF_MEMORY >> 20) +
                             " MiB at most)");
  base::SecretBytes key(32);
  auto text = base::revealText(password);
  if (crypto_pwhash(key.writable().data(), key.size(), text.data(), text.size(), params.salt.data(),
                    params.opsLimit, static_cast<std::size_t>(params.memLimit), crypto_pwhash_ALG_ARGON2ID13) != 0)
    return fail(IO_ERROR, "the key derivation ran out of memory");
  return key;
}

base::SecretBytes deriveSubkey(const base::SecretBytes& master, std::string_view label) {
  base::SecretBytes out(32);
  EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
  EVP_KDF_CTX* ctx = kdf ? EVP_KDF_CTX_new(kdf) : nullptr;
  auto raw = base::reveal(master);
  std::string info(label);
  char digest[] = "SHA256";
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<std::uint8_t*>(raw.data()), raw.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, info.data(), info.size()),
      OSSL_PARAM_construct_end(),
  };
  bool ok = ctx != nullptr && EVP_KDF_derive(ctx, out.writable().data(), out.size(), params) == 1;
  EVP_KDF_CTX_free(ctx);
  EVP_KDF_free(kdf);
  if (!ok) std::abort();
  return out;
}

RepositoryKeys::RepositoryKeys(const base::SecretBytes& master)
    : blobCipher(deriveSubkey(master, "zelvora-engine blob key")),
      idHash(deriveSubkey(master, "zelvora-engine id key")),
      chunkerKey(deriveSubkey(master, "zelvora-engine chunker key")) {}

}  // namespace zelvora::engine
