#include "core/vault/kv_store.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>

#include "base/atomic_file.h"
#include "base/native_file.h"
#include "core/vault/app_data.h"

namespace zelvora::vault {
namespace {

namespace fs = std::filesystem;

// Writes `data` over `target` atomically, creating the folder first.
std::expected<void, VaultError> writeAtomically(const fs::path& target, std::string_view data) {
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  if (ec) {
    return std::unexpected(VaultError::make(
        STORE_IO_ERROR, "Store dosyası yazılamadı: " + target.parent_path().string() + ": " + ec.message()));
  }
  if (auto written = base::writeFileAtomically(target, data); !written) {
    return std::unexpected(VaultError::make(STORE_IO_ERROR, "Store dosyası yazılamadı: " + written.error().message));
  }
  return {};
}

// The file's bytes; none when it does not exist; the system's reason when it cannot be read.
std::expected<std::optional<std::string>, std::error_code> readExisting(const fs::path& path) {
  auto file = base::NativeFile::openForReading(path);
  if (!file) {
    const auto err = file.error();
    if (err == std::errc::no_such_file_or_directory || err == std::errc::not_a_directory) {
      return std::optional<std::string>();  // no file, or no folder to hold one
    }
    return std::unexpected(err);
  }
  std::string text;
  char buffer[16 * 1024];
  for (;;) {
    auto n = file->readSome(buffer);
    if (!n) return std::unexpected(n.error());
    if (*n == 0) break;
    text.append(buffer, *n);
  }
  return std::optional<std::string>(std::move(text));
}

// No folder separators, and no leading dot: that would hide the file, or name
// "." or "..", or collide with the atomic writer's temporaries.
bool isPlainFileName(std::string_view name) {
  return !name.empty() && name.front() != '.' &&
         name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::mutex g_registryMutex;
std::map<std::string, std::weak_ptr<KvStore>>& registry() {
  static std::map<std::string, std::weak_ptr<KvStore>> stores;
  return stores;
}

}  // namespace

KvStore::KvStore(std::string path, nlohmann::json content) : path_(std::move(path)), content_(std::move(content)) {}

std::optional<nlohmann::json> KvStore::get(std::string_view key) const {
  std::lock_guard lock(mutex_);
  const auto it = content_.find(key);
  if (it == content_.end()) {
    return std::nullopt;
  }
  return *it;
}

bool KvStore::has(std::string_view key) const {
  std::lock_guard lock(mutex_);
  return content_.contains(key);
}

std::vector<std::string> KvStore::keys() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& [key, value] : content_.items()) {
    out.push_back(key);
  }
  return out;
}

std::expected<void, VaultError> KvStore::set(std::string_view key, nlohmann::json value) {
  std::lock_guard lock(mutex_);
  nlohmann::json next = content_;
  next[std::string(key)] = std::move(value);
  if (auto saved = save(next); !saved) {
    return saved;
  }
  content_ = std::move(next);
  return {};
}

std::expected<void, VaultError> KvStore::remove(std::string_view key) {
  std::lock_guard lock(mutex_);
  if (!content_.contains(key)) {
    return {};
  }
  nlohmann::json next = content_;
  next.erase(std::string(key));
  if (auto saved = save(next); !saved) {
    return saved;
  }
  content_ = std::move(next);
  return {};
}

std::expected<void, VaultError> KvStore::save(const nlohmann::json& content) const {
  std::string text;
  try {
    text = content.dump(2);
  } catch (const nlohmann::json::exception&) {
    return std::unexpected(VaultError::make(VAULT_INVALID_ARG, "Store değeri geçerli UTF-8 metin değil"));
  }
  text.push_back('\n');
  return writeAtomically(path_, text);
}

std::expected<std::shared_ptr<KvStore>, VaultError> openStore(std::string_view name) {
  if (!isPlainFileName(name)) {
    return std::unexpected(VaultError::make(STORE_INVALID_NAME, "Store adı düz bir dosya adı olmalı"));
  }
  auto dir = getAppDataDir();
  if (!dir) {
    return std::unexpected(dir.error());
  }
  const std::string path = joinPath({*dir, name});

  std::lock_guard lock(g_registryMutex);
  auto& stores = registry();
  if (auto existing = stores[path].lock()) {
    return existing;
  }
  nlohmann::json content = nlohmann::json::object();
  auto text = readExisting(path);
  if (!text) {
    return std::unexpected(VaultError::make(
        STORE_IO_ERROR, "Store dosyası okunamadı: " + path + ": " + text.error().message()));
  }
  if (*text) {
    auto parsed = nlohmann::json::parse(**text, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_object()) {
      content = std::move(parsed);  // anything else is corrupt: read as empty
    }
  }
  auto store = std::make_shared<KvStore>(path, std::move(content));
  stores[path] = store;
  return store;
}

}  // namespace zelvora::vault
