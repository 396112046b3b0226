#include "core/vault/app_data.h"

#include <cstdlib>
#include <filesystem>

#include "base/this_machine.h"

namespace zelvora::vault {

std::expected<std::string, VaultError> getAppDataDir() {
  if (const char* overridden = std::getenv(APP_DATA_DIR_ENV); overridden != nullptr && *overridden != '\0') {
    return std::string(overridden);
  }
  const std::filesystem::path folder = base::userDataFolder();
  if (folder.empty()) {
    return std::unexpected(VaultError::make(APP_DATA_UNAVAILABLE, "Uygulama veri klasörü bulunamadı"));
  }
  return (folder / BUNDLE_IDENTIFIER).string();
}

std::string joinPath(std::initializer_list<std::string_view> pieces) {
  std::filesystem::path out;
  for (const auto piece : pieces) {
    out /= std::filesystem::path(piece);
  }
  return out.string();
}

}  // namespace zelvora::vault
