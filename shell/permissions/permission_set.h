// PermissionSet: what the page of the main window may reach, loaded once from
// the data file shell/permissions/main_window.json (embedded at build time).
// The router asks it about every call before any handler runs:
//   - the core's own commands (no "plugin:" prefix) are open to the window;
//   - a plug-in operation "plugin:<plugin>|<operation>" must be granted and not
//     denied (a denial wins; anything unknown is refused);
//   - file-system operations must name an absolute path inside the scope, after
//     ".." and symbolic links are resolved, and outside every denied pattern;
//   - child-process operations may only name a sidecar listed in the scope,
//     with an argument vector equal to one the scope lists for it (a sidecar
//     whose list is empty cannot be started at all);
//   - key-value store operations may only name a store file the scope lists
//     (the core's own store files are not among them).
//
// Thread safety: immutable after load(); check() may be called from any thread.
#pragma once

#include <expected>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/router/command_error.h"

namespace zelvora::shell {

// The folders that scope patterns name as $APPDATA, $DOCUMENT, $DESKTOP and
// $DOWNLOAD. An empty folder disables every pattern that names it.
struct ScopeDirs {
  std::filesystem::path appData;
  std::filesystem::path document;
  std::filesystem::path desktop;
  std::filesystem::path download;
};

// A command name split into its parts: "plugin:fs|exists" -> {"fs", "exists"}.
struct PluginCall {
  std::string plugin;
  std::string operation;
};
std::optional<PluginCall> parsePluginCommand(const std::string& command);

// Matches a path against a glob with "*" (inside one segment) and "**" (any
// number of segments, including none). Both must be absolute and normalised.
bool globMatches(const std::filesystem::path& pattern, const std::filesystem::path& path);

// Resolves "." and "..", then symbolic links of the part that exists. Gives an
// error for a relative or empty path.
std::expected<std::filesystem::path, base::Error> canonicalPath(const std::string& path);

class PermissionSet {
 public:
  // Parses the permission document. Fails on a malformed document.
  static std::expected<PermissionSet, std::string> load(const nlohmann::json& document,
                                                        const ScopeDirs& dirs);

  // Checks one call. On success gives the arguments the handler must use (the
  // file-system path replaced by its canonical form); on refusal a
  // "PERMISSION_DENIED" error (or "INVALID_ARGUMENT" for a malformed path).
  std::expected<nlohmann::json, base::Error> check(const std::string& command,
                                                    const nlohmann::json& args) const;

  bool isGranted(const std::string& plugin, const std::string& operation) const;
  bool pathInScope(const std::filesystem::path& canonical) const;
  // The folders whose whole content the file-system scope grants (each
  // "<folder>/**" pattern), in the document's order.
  std::vector<std::filesystem::path> scopeFolders() const;

 private:
  std::set<std::string> allow_;  // "plugin|operation"
  std::set<std::string> deny_;
  bool coreCommandsOpen_ = false;
  std::vector<std::filesystem::path> fsAllow_;
  std::vector<std::filesystem::path> fsDeny_;
  // Sidecar name -> the argument vectors it may be started with.
  std::map<std::string, std::vector<std::vector<std::string>>> sidecars_;
  std::set<std::string> storeFiles_;
};

}  // namespace zelvora::shell
