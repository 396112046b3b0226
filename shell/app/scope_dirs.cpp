#include "shell/app/scope_dirs.h"

#include <glib.h>

#include "core/vault/app_data.h"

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
  // The vault's folder, so the file-system scope and the store files agree.
  if (auto dir = vault::getAppDataDir()) dirs.appData = *dir;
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
