// CredentialsSeal: how the service keeps storage back-end credentials at rest.
// A credentials map is sealed as JSON with XSalsa20-Poly1305 (libsodium's
// crypto_secretbox) under the service key, a 32-byte random key in a file of
// its own (by default "<database>.key"), never in the database and never
// built into the program. The stored form is
//   "sb1:" + base64(24-byte nonce || ciphertext with its 16-byte tag)
// where "sb1" names this layout so a later one can be told apart.
//
// The key file is created on first use (random bytes, owner-only, published
// complete under its name with link(2), so it is never half-written and an
// existing file is never replaced). A file that is not exactly 32 bytes, not a
// regular file, or readable or writable by anyone but its owner is refused.
//
// Thread safety: a CredentialsSeal is immutable after load; seal and open may
// be called from any thread.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/secret_bytes.h"

namespace zelvora::service {

inline constexpr std::string_view SEALED_CREDENTIALS_PREFIX = "sb1:";
inline constexpr std::size_t SERVICE_KEY_BYTES = 32;

class CredentialsSeal {
 public:
  // Reads the key at `keyFile`, creating it when nothing is there. The error
  // names the file and what is wrong with it.
  static std::expected<CredentialsSeal, std::string> loadOrCreate(const std::filesystem::path& keyFile);

  // The stored form of `credentials` (a fresh random nonce each time).
  [[nodiscard]] std::string seal(const nlohmann::json& credentials) const;
  // The credentials back; an error for text that is not in the sealed layout,
  // was sealed under another key or was altered.
  [[nodiscard]] std::expected<nlohmann::json, std::string> open(std::string_view stored) const;

  static bool isSealed(std::string_view stored) { return stored.starts_with(SEALED_CREDENTIALS_PREFIX); }

 private:
  explicit CredentialsSeal(base::SecretBytes key) : key_(std::move(key)) {}
  base::SecretBytes key_;
};

// The names of the map's members (a JSON array), kept in the clear beside the
// sealed map so that a masked reply needs no key. Names are provider field
// names ("access_key_id"), not secrets.
nlohmann::json credentialKeyNames(const nlohmann::json& credentials);

}  // namespace zelvora::service
