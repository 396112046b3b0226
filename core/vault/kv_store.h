// Store files: small JSON key-value files in the application data folder
// ("zelvora.json" for the repository configuration paths, "zelvora.settings.json"
// for the language). The page reaches them through the shell's store plug-in.
//
// Every `set` and `remove` writes the whole file before it returns, atomically:
// a temporary file beside it is written and flushed to disk, then renamed over
// the store, then the folder is flushed. A reader (or a program started after a
// crash or power loss) sees the old file or the new one, never a mix. A file
// that does not hold a JSON object reads as empty and is replaced by the next
// write. A failed write leaves both the file and the in-memory content as they
// were.
//
// Thread safety: a KvStore may be used from any number of threads; each call
// is atomic. openStore gives every caller in the process the same KvStore for
// the same file, so two callers never overwrite each other's keys.
#pragma once

#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/vault/vault_error.h"

namespace zelvora::vault {

class KvStore {
 public:
  // Use openStore; public for std::make_shared.
  KvStore(std::string path, nlohmann::json content);
  KvStore(const KvStore&) = delete;
  KvStore& operator=(const KvStore&) = delete;

  [[nodiscard]] const std::string& path() const noexcept { return path_; }
  // The stored value, or none when the key is absent.
  [[nodiscard]] std::optional<nlohmann::json> get(std::string_view key) const;
  [[nodiscard]] bool has(std::string_view key) const;
  [[nodiscard]] std::vector<std::string> keys() const;
  // Stores the value and writes the file. Fails with STORE_IO_ERROR (file
  // unchanged) or VAULT_INVALID_ARG for a text that is not valid UTF-8.
  std::expected<void, VaultError> set(std::string_view key, nlohmann::json value);
  // Removes the key (the store's "delete") and writes the file; removing an
  // absent key writes nothing.
  std::expected<void, VaultError> remove(std::string_view key);

 private:
  std::expected<void, VaultError> save(const nlohmann::json& content) const;

  const std::string path_;
  mutable std::mutex mutex_;
  nlohmann::json content_;  // always an object
};

// The store file `name` in the application data folder. `name` must be a plain
// file name (no folder separators, no leading "."): STORE_INVALID_NAME
// otherwise. A missing or corrupt file gives an empty store; the folder is
// created on the first write. Fails with STORE_IO_ERROR when the file exists
// but cannot be read, or APP_DATA_UNAVAILABLE.
std::expected<std::shared_ptr<KvStore>, VaultError> openStore(std::string_view name);

}  // namespace zelvora::vault
