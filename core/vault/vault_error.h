// VaultError: the failure of a vault operation (store files, repository
// lifecycle). `code` is stable and upper-case; `message` is a fixed diagnostic
// text. When kopia failed, `kopia` holds its error unchanged and `code` and
// `message` repeat its code and message. toError() is its one conversion to
// the program's error shape.
//
// Thread safety: a plain value.
#pragma once

#include <optional>
#include <string>

#include "base/error.h"
#include "core/kopia/kopia_error.h"

namespace zelvora::vault {

inline constexpr const char* VAULT_INVALID_ARG = "VAULT_INVALID_ARG";    // empty or unsafe input
inline constexpr const char* APP_DATA_UNAVAILABLE = "APP_DATA_UNAVAILABLE";  // no home folder to put data in
inline constexpr const char* STORE_INVALID_NAME = "STORE_INVALID_NAME";  // store name not a plain file name
inline constexpr const char* STORE_IO_ERROR = "STORE_IO_ERROR";          // the store file could not be written
inline constexpr const char* VAULT_IO_ERROR = "VAULT_IO_ERROR";          // a folder could not be created

struct VaultError {
  std::string code;
  std::string message;
  std::optional<kopia::KopiaError> kopia;

  static VaultError make(std::string code, std::string message) {
    VaultError e;
    e.code = std::move(code);
    e.message = std::move(message);
    return e;
  }
  static VaultError fromKopia(kopia::KopiaError error) {
    VaultError e = make(error.code, error.message);
    e.kopia = std::move(error);
    return e;
  }
  // Kind Local with the code and message; a kopia failure converts as the
  // KopiaError does (its details carry the run's exit code and output).
  [[nodiscard]] base::Error toError() const {
    return kopia ? kopia->toError() : base::Error::local(code, message);
  }
};

}  // namespace zelvora::vault
