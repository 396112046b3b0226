#include "shell/app/scope_dirs.h"

#include <glib.h>

#include <cstdlib>

#include "shell/app/identity.h"

#if ZELVORA_SHELL_HAS_VAULT
#include "core/vault/app_data.h"
#endif

namespace zelvora::shell {

namespace fs = std::filesystem;

namespace {
fs::path special(GUserDirectory which, const char* fallback) {
  if (const char* dir = g_get_user_special_dir(which); dir && *dir) return dir;
  return fs::path(g_get_home_dir()) / fallback;
}
}  // namespace

ScopeDirs resolveScopeDirs() {
  ScopeDirs dirs;
#if ZELVORA_SHELL_HAS_VAULT
  if (auto dir = vault::getAppDataDir()) dirs.appData = *dir;
#else
  if (const char* env = std::getenv("ZELVORA_APP_DATA_DIR"); env && *env) {
    dirs.appData = env;
  } else {
    dirs.appData = fs::path(g_get_user_data_dir()) / BUNDLE_IDENTIFIER;
  }
#endif
  dirs.document = special(G_USER_DIRECTORY_DOCUMENTS, "Documents");
  dirs.desktop = special(G_USER_DIRECTORY_DESKTOP, "Desktop");
  dirs.download = special(G_USER_DIRECTORY_DOWNLOAD, "Downloads");
  return dirs;
}

fs::path executableDir() {
  std::error_code ec;
  const auto self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::current_path() : self.parent_path();
}

}  // namespace zelvora::shell
