#include "engine/crypto/keyed_hash.h"

#include <openssl/crypto.h>

#include <array>
#include <cstdlib>
#include <memory>

namespace zelvora::engine {
namespace {

constexpr std::size_t BLOCK = 64;

const EVP_MD* sha256() {
  static EVP_MD* md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  if (md == nullptr) std::abort();
  return md;
}

struct MdFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

EVP_MD_CTX* threadContext() {
  thread_local std::unique_ptr<EVP_MD_CTX, MdFree> ctx(EVP_MD_CTX_new());
  if (!ctx) std::abort();
  return ctx.get();
}

}  // namespace

KeyedHash::KeyedHash(const base::SecretBytes& key) : inner_(EVP_MD_CTX_new()), outer_(EVP_MD_CTX_new()) {
  std::array<std::uint8_t, BLOCK> block{};
  auto raw = base::reveal(key);
  if (raw.size() > BLOCK) {
    unsigned int n = 0;
    EVP_Digest(raw.data(), raw.size(), block.data(), &n, sha256(), nullptr);
  } else {
    std::copy(raw.begin(), raw.end(), block.begin());
  }
  std::array<std::uint8_t, BLOCK> pad{};
  for (std::size_t i = 0; i < BLOCK; ++i) pad[i] = block[i] ^ 0x36;
  bool ok = EVP_DigestInit_ex(inner_, sha256(), nullptr) == 1 && EVP_DigestUpdate(inner_, pad.data(), BLOCK) == 1;
  for (std::size_t i = 0; i < BLOCK; ++i) pad[i] = block[i] ^ 0x5c;
  ok = ok && EVP_DigestInit_ex(outer_, sha256(), nullptr) == 1 && EVP_DigestUpdate(outer_, pad.data(), BLOCK) == 1;
  OPENSSL_cleanse(pad.data(), pad.size());
  OPENSSL_cleanse(block.data(), block.size());
  if (!ok) std::abort();
}

KeyedHash::~KeyedHash() {
  EVP_MD_CTX_free(inner_);
  EVP_MD_CTX_free(outer_);
}

ContentId KeyedHash::compute(ByteView data) const {
  EVP_MD_CTX* ctx = threadContext();
  std::array<std::uint8_t, 32> innerHash{};
  ContentId out{};
  unsigned int n = 0;
  bool ok = EVP_MD_CTX_copy_ex(ctx, inner_) == 1 && EVP_DigestUpdate(ctx, data.data(), data.size()) == 1 &&
            EVP_DigestFinal_ex(ctx, innerHash.data(), &n) == 1 && EVP_MD_CTX_copy_ex(ctx, outer_) == 1 &&
            EVP_DigestUpdate(ctx, innerHash.data(), innerHash.size()) == 1 &&
            EVP_DigestFinal_ex(ctx, out.data(), &n) == 1;
  if (!ok) std::abort();
  return out;
}

}  // namespace zelvora::engine
