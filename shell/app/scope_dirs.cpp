/*
 * Finds the window's folders on this machine: the vault's app data folder and the documents,
 * desktop and downloads folders glib reports, with home/<name> as fallback. resolved resolves
 * "..", links and trailing slashes, and encloses compares paths part by part. confinedUserDir uses
 * both to drop any user folder that is "/" or the home folder or lies above it.
 */
#include "shell/app/scope_dirs.h"

#include <glib.h>

#include <algorithm>

#include "base/this_machine.h"
#include "core/vault/app_data.h"

namespace zelvora::shell {

namespace fs = std::filesystem;

namespace {

fs::path resolved(const fs::path& path) {
  std::error_code ec;
  // Links are resolved for the part that exists. If that fails, the lexically normalised path is
  // used instead.
  auto out = fs::weakly_canonical(path.lexically_normal(), ec);
  if (ec) out = path.lexically_normal();
  auto text = out.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// Whether `outer` is `inner` or one of its parents.
bool encloses(const fs::path& outer, const fs::path& inner) {
  // The comparison is by path part, so "/home/u" does not enclose "/home/u2".
  return std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end()).first == outer.end();
}

fs::path special(GUserDirectory which, const char* fallback) {
  const fs::path home = g_get_home_dir();
  if (const char* dir = g_get_user_special_dir(which); dir && *dir) return confinedUserDir(dir, home);
  return confinedUserDir(home / fallback, home);
}

}  // namespace

fs::path confinedUserDir(const fs::path& dir, const fs::path& home) {
  if (dir.empty() || !dir.is_absolute()) return {};
  const auto folder = resolved(dir);
  if (folder == "/") return {};
  if (!home.empty() && home.is_absolute() && encloses(folder, resolved(home))) return {};
  // The folder is returned as given, not in its resolved form.
  return dir;
}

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
  const auto self = base::executablePath();
  // Falls back to the working directory when the program's own path is unknown.
  return self.empty() ? fs::current_path() : self.parent_path();
}

}  // namespace zelvora::shell
