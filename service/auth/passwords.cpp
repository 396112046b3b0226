/*
 * Hashes and checks sign-in passwords through libsodium's `crypto_pwhash` text form. It also
 * offers a dummy check that costs the same time as a real one.
 */
#include "service/auth/passwords.h"

#include <sodium.h>

namespace zelvora::service {

std::optional<std::string> hashPassword(std::string_view password, PasswordCost cost) {
  char out[crypto_pwhash_STRBYTES];
  const bool minimal = cost == PasswordCost::Minimal;
  if (crypto_pwhash_str(out, password.data(), password.size(),
                        minimal ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        minimal ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
    return std::nullopt;
  }
  return std::string(out);
}

bool verifyPassword(std::string_view hash, std::string_view password) {
  // The copy supplies the terminating null that the C verify function needs and a `string_view`
  // does not promise.
  const std::string terminated(hash);
  return crypto_pwhash_str_verify(terminated.c_str(), password.data(), password.size()) == 0;
}

void verifyAgainstDummy(std::string_view password) {
  // The dummy hash is computed once, on the first call; later calls only verify against it.
  static const std::string dummy = hashPassword("zelvora-dummy-password").value_or(std::string());
  (void)verifyPassword(dummy, password);
}

}  // namespace zelvora::service
