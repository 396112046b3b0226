#include "core/vault/app_data.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace zelvora::vault {
namespace {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? std::string(v) : std::string();
}

}  // namespace

std::expected<std::string, VaultError> getAppDataDir() {
  if (auto overridden = env(APP_DATA_DIR_ENV); !overridden.empty()) {
    return overridden;
  }
#ifdef _WIN32
  const std::string base = env("APPDATA");
#else
  std::string base = env("XDG_DATA_HOME");
  if (base.empty() || !std::filesystem::path(base).is_absolute()) {
    std::string home = env("HOME");
    if (home.empty()) {
      if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr) {
        home = pw->pw_dir;
      }
    }
    base = home.empty() ? std::string() : joinPath({home, ".local", "share"});
  }
#endif
  if (base.empty()) {
    return std::unexpected(VaultError::make(APP_DATA_UNAVAILABLE, "Uygulama veri klasörü bulunamadı"));
  }
  return joinPath({base, BUNDLE_IDENTIFIER});
}

std::string joinPath(std::initializer_list<std::string_view> pieces) {
  std::filesystem::path out;
  for (const auto piece : pieces) {
    out /= std::filesystem::path(piece);
  }
  return out.string();
}

}  // namespace zelvora::vault
