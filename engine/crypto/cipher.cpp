#include "engine/crypto/cipher.h"

#include <openssl/evp.h>

#include <cstdlib>
#include <memory>

#include "engine/common/random.h"

namespace zelvora::engine {
namespace {

struct CtxFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

EVP_CIPHER_CTX* threadContext() {
  thread_local std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
  if (!ctx) std::abort();
  return ctx.get();
}

const EVP_CIPHER* aes256gcm() {
  static EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
  if (cipher == nullptr) std::abort();
  return cipher;
}

}  // namespace

Cipher::Cipher(base::SecretBytes key) : key_(std::move(key)) {
  if (key_.size() != 32) std::abort();
}

Bytes Cipher::seal(ByteView plaintext, ByteView associated) const {
  Bytes out;
  sealInto(out, {}, plaintext, associated);
  return out;
}

void Cipher::sealInto(Bytes& out, ByteView prefix, ByteView plaintext, ByteView associated) const {
  std::size_t start = out.size();
  std::size_t total = prefix.size() + plaintext.size();
  out.resize(start + total + SEAL_OVERHEAD);
  std::uint8_t* nonce = out.data() + start;
  std::uint8_t* body = nonce + NONCE_SIZE;
  fillRandom({nonce, NONCE_SIZE});
  EVP_CIPHER_CTX* ctx = threadContext();
  int len = 0;
  bool ok = EVP_EncryptInit_ex2(ctx, aes256gcm(), base::reveal(key_).data(), nonce, nullptr) == 1 &&
            (associated.empty() ||
             EVP_EncryptUpdate(ctx, nullptr, &len, associated.data(), static_cast<int>(associated.size())) == 1) &&
            (prefix.empty() ||
             EVP_EncryptUpdate(ctx, body, &len, prefix.data(), static_cast<int>(prefix.size())) == 1) &&
            EVP_EncryptUpdate(ctx, body + prefix.size(), &len, plaintext.data(), static_cast<int>(plaintext.size())) ==
                1 &&
            EVP_EncryptFinal_ex(ctx, body + total, &len) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, TAG_SIZE, body + total) == 1;
  // Encryption only fails on a broken OpenSSL; writing unencrypted is not an option.
  if (!ok) std::abort();
}

std::optional<Bytes> Cipher::open(ByteView sealed, ByteView associated) const { return open(sealed, associated, {}); }

std::optional<Bytes> Cipher::open(ByteView sealed, ByteView associated, std::span<std::uint8_t> prefix) const {
  if (sealed.size() < SEAL_OVERHEAD + prefix.size()) return std::nullopt;
  const std::uint8_t* nonce = sealed.data();
  const std::uint8_t* body = nonce + NONCE_SIZE;
  std::size_t bodySize = sealed.size() - SEAL_OVERHEAD;
  Bytes plain(bodySize - prefix.size());
  std::uint8_t tag[TAG_SIZE];
  std::copy(sealed.end() - TAG_SIZE, sealed.end(), tag);
  EVP_CIPHER_CTX* ctx = threadContext();
  int len = 0;
  std::uint8_t last[16];
  bool ok = EVP_DecryptInit_ex2(ctx, aes256gcm(), base::reveal(key_).data(), nonce, nullptr) == 1 &&
            (associated.empty() ||
             EVP_DecryptUpdate(ctx, nullptr, &len, associated.data(), static_cast<int>(associated.size())) == 1) &&
            (prefix.empty() ||
             EVP_DecryptUpdate(ctx, prefix.data(), &len, body, static_cast<int>(prefix.size())) == 1) &&
            EVP_DecryptUpdate(ctx, plain.data(), &len, body + prefix.size(),
                              static_cast<int>(bodySize - prefix.size())) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, TAG_SIZE, tag) == 1 &&
            EVP_DecryptFinal_ex(ctx, last, &len) == 1;
  if (!ok) return std::nullopt;
  return plain;
}

}  // namespace zelvora::engine
