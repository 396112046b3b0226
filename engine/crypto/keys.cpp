#include "engine/crypto/keys.h"

#include <openssl/core_names.h>
#include <openssl/kdf.h>
#include <sodium.h>

#include <cstdlib>

namespace zelvora::engine {

Result<crypto::SecretBytes> deriveWrappingKey(const crypto::SecretBytes& password, const KdfParams& params) {
  crypto::ensureSodium();
  if (params.salt.size() != crypto_pwhash_SALTBYTES) return fail(CORRUPT, "the key derivation salt has a wrong length");
  if (params.opsLimit < crypto_pwhash_OPSLIMIT_MIN || params.opsLimit > crypto_pwhash_OPSLIMIT_MAX ||
      params.memLimit < crypto_pwhash_MEMLIMIT_MIN || params.memLimit > (1ull << 32))
    return fail(CORRUPT, "the key derivation parameters are out of range");
  crypto::SecretBytes key(32);
  auto text = crypto::revealText(password);
  if (crypto_pwhash(key.writable().data(), key.size(), text.data(), text.size(), params.salt.data(),
                    params.opsLimit, static_cast<std::size_t>(params.memLimit), crypto_pwhash_ALG_ARGON2ID13) != 0)
    return fail(IO_ERROR, "the key derivation ran out of memory");
  return key;
}

crypto::SecretBytes deriveSubkey(const crypto::SecretBytes& master, std::string_view label) {
  crypto::SecretBytes out(32);
  EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
  EVP_KDF_CTX* ctx = kdf ? EVP_KDF_CTX_new(kdf) : nullptr;
  auto raw = crypto::reveal(master);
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

RepositoryKeys::RepositoryKeys(const crypto::SecretBytes& master)
    : blobCipher(deriveSubkey(master, "zelvora-engine blob key")),
      idHash(deriveSubkey(master, "zelvora-engine id key")),
      chunkerKey(deriveSubkey(master, "zelvora-engine chunker key")) {}

}  // namespace zelvora::engine
