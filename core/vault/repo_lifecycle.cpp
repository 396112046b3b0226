#include "core/vault/repo_lifecycle.h"

#include <filesystem>

#include "core/kopia/repository.h"
#include "core/vault/app_data.h"
#include "core/vault/kv_store.h"

namespace zelvora::vault {
namespace {

namespace fs = std::filesystem;

bool isSafeAccountId(std::string_view id) {
  constexpr std::size_t MAX_ID = 128;
  if (id.empty() || id.size() > MAX_ID) {
    return false;
  }
  for (const char c : id) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) {
      return false;
    }
  }
  return id.front() != '-';
}

std::expected<void, VaultError> createFolder(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);  // an existing folder is no error
  if (ec) {
    return std::unexpected(
        VaultError::make(VAULT_IO_ERROR, "Klasör oluşturulamadı: " + folder.string() + ": " + ec.message()));
  }
  return {};
}

enum class Mode { Create, Connect };

std::expected<ResolvedRepoPaths, VaultError> setUpRepo(const LocalRepoInput& input, Mode mode) {
  const char* op = mode == Mode::Create ? "initLocalRepo" : "connectLocalRepo";
  if (input.password == nullptr || input.password->empty()) {
    return std::unexpected(VaultError::make(VAULT_INVALID_ARG, std::string(op) + ": password zorunlu"));
  }
  if (input.executor == nullptr) {
    return std::unexpected(VaultError::make(VAULT_INVALID_ARG, std::string(op) + ": executor zorunlu"));
  }
  auto paths = resolveRepoPaths(input.accountId);
  if (!paths) {
    return std::unexpected(paths.error());
  }
  if (mode == Mode::Connect) {
    if (!input.configFile.empty()) {
      paths->configFile = input.configFile;
    }
    if (!input.repoPath.empty()) {
      paths->repoPath = input.repoPath;
    }
  }
  // kopia creates neither parent, but creates the repository folder itself.
  for (const auto& child : {paths->configFile, paths->repoPath}) {
    if (auto made = createFolder(fs::path(child).parent_path()); !made) {
      return std::unexpected(made.error());
    }
  }

  const auto backend = kopia::KopiaRepoConfig::filesystem(paths->repoPath);
  const kopia::KopiaRepoInput repoInput{paths->configFile, input.password, &backend};
  auto ran = mode == Mode::Create ? kopia::createRepository(*input.executor, repoInput)
                                  : kopia::connectRepository(*input.executor, repoInput);
  if (!ran) {
    return std::unexpected(VaultError::fromKopia(std::move(ran.error())));
  }

  // Remembered only after kopia succeeded.
  auto store = openStore(REPO_STORE_NAME);
  if (!store) {
    return std::unexpected(store.error());
  }
  if (auto saved = (*store)->set(std::string(REPO_CONFIG_KEY_PREFIX) + input.accountId, paths->configFile);
      !saved) {
    return std::unexpected(saved.error());
  }
  return paths;
}

}  // namespace

std::expected<ResolvedRepoPaths, VaultError> resolveRepoPaths(std::string_view accountId) {
  if (accountId.empty()) {
    return std::unexpected(VaultError::make(VAULT_INVALID_ARG, "resolveRepoPaths: accountId zorunlu"));
  }
  if (!isSafeAccountId(accountId)) {
    return std::unexpected(VaultError::make(VAULT_INVALID_ARG, "resolveRepoPaths: accountId geçersiz"));
  }
  auto dir = getAppDataDir();
  if (!dir) {
    return std::unexpected(dir.error());
  }
  return ResolvedRepoPaths{
      .configFile = joinPath({*dir, "Zelvora", "configs", std::string(accountId) + ".config"}),
      .repoPath = joinPath({*dir, "Zelvora", "repo", accountId}),
  };
}

std::expected<ResolvedRepoPaths, VaultError> initLocalRepo(const LocalRepoInput& input) {
  return setUpRepo(input, Mode::Create);
}

std::expected<ResolvedRepoPaths, VaultError> connectLocalRepo(const LocalRepoInput& input) {
  return setUpRepo(input, Mode::Connect);
}

std::optional<std::string> loadRepoConfigForAccount(std::string_view accountId) {
  if (accountId.empty()) {
    return std::nullopt;
  }
  auto store = openStore(REPO_STORE_NAME);
  if (!store) {
    return std::nullopt;
  }
  const auto value = (*store)->get(std::string(REPO_CONFIG_KEY_PREFIX) + std::string(accountId));
  if (!value || !value->is_string() || value->get_ref<const std::string&>().empty()) {
    return std::nullopt;
  }
  return value->get<std::string>();
}

}  // namespace zelvora::vault
