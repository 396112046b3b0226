// VaultError: the failure of a vault operation (store files, repository
// lifecycle). `code` is stable and upper-case; `message` is a fixed diagnostic
// text. When kopia failed, `kopia` holds its error unchanged and `code` and
// `message` repeat its code and message.
//
// Thread safety: a plain value.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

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
    VaultError e = make(std::string(error.codeName()), error.message);
    e.kopia = std::move(error);
    return e;
  }
  // {code, message} or, for a kopia failure, the KopiaError's own form.
  [[nodiscard]] nlohmann::json toJson() const;
};

}  // namespace zelvora::vault
