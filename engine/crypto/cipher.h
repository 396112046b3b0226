// AES-256-GCM sealing of blobs, index files, snapshot manifests and the
// wrapped master key. A sealed buffer is nonce (12 bytes, random) ‖
// ciphertext ‖ tag (16 bytes). The associated data binds a ciphertext to its
// role and name, so a blob cannot be swapped for another one unnoticed.
//
// Thread safety: const methods may be called from several threads at once
// (each thread uses its own OpenSSL context).
#pragma once

#include <optional>

#include "base/secret_bytes.h"
#include "engine/common/bytes.h"

namespace zelvora::engine {

inline constexpr std::size_t NONCE_SIZE = 12;
inline constexpr std::size_t TAG_SIZE = 16;
inline constexpr std::size_t SEAL_OVERHEAD = NONCE_SIZE + TAG_SIZE;

class Cipher {
 public:
  // `key` must be 32 bytes.
  explicit Cipher(base::SecretBytes key);

  [[nodiscard]] Bytes seal(ByteView plaintext, ByteView associated) const;
  // Appends the sealed form of `prefix ‖ plaintext` to `out`, so a header
  // byte needs no copy of the data it precedes.
  void sealInto(Bytes& out, ByteView prefix, ByteView plaintext, ByteView associated) const;
  // Nothing when the buffer is too short, was modified, or the key or the
  // associated data differ.
  [[nodiscard]] std::optional<Bytes> open(ByteView sealed, ByteView associated) const;
  // As open(), with the first prefix.size() plaintext bytes written to
  // `prefix` and only the rest returned.
  [[nodiscard]] std::optional<Bytes> open(ByteView sealed, ByteView associated, std::span<std::uint8_t> prefix) const;

 private:
  base::SecretBytes key_;
};

}  // namespace zelvora::engine
