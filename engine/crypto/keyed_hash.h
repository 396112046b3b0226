// KeyedHash: HMAC-SHA256 under one key, with the padded key states computed
// once so hashing millions of small blobs costs two SHA-256 runs each.
//
// Thread safety: compute() may be called from several threads at once.
#pragma once

#include <openssl/evp.h>

#include "base/secret_bytes.h"
#include "engine/common/content_id.h"

namespace zelvora::engine {

class KeyedHash {
 public:
  explicit KeyedHash(const base::SecretBytes& key);
  ~KeyedHash();
  KeyedHash(const KeyedHash&) = delete;
  KeyedHash& operator=(const KeyedHash&) = delete;

  [[nodiscard]] ContentId compute(ByteView data) const;

 private:
  EVP_MD_CTX* inner_;
  EVP_MD_CTX* outer_;
};

}  // namespace zelvora::engine
