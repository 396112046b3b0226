/*
 * Decides whether one bridge call from the window's page may run, using a permission document
 * parsed once by load. load turns the allow and deny sections into "plugin|operation" keys,
 * expands file-system patterns against the ScopeDirs folders, and records the sidecar argument
 * vectors and store file names. check splits the command with parsePluginCommand and tests its key
 * against deny before allow. For fs calls it canonicalises the path and matches it with
 * globMatches against deny patterns first, then allow patterns, and returns the arguments with the
 * path rewritten. Shell and store calls are checked against the sidecar and store lists.
 */
#include "shell/permissions/permission_set.h"

#include <algorithm>
#include <system_error>

namespace zelvora::shell {

namespace fs = std::filesystem;
using nlohmann::json;

std::optional<PluginCall> parsePluginCommand(const std::string& command) {
  constexpr std::string_view PREFIX = "plugin:";
  if (!command.starts_with(PREFIX)) return std::nullopt;
  const auto bar = command.find('|', PREFIX.size());
  // A missing bar, an empty plugin part ("plugin:|x") or an empty operation ("plugin:fs|") gives
  // an empty PluginCall rather than nullopt, so check sends it through isGranted as a plug-in call
  // instead of down the core-command path.
  if (bar == std::string::npos || bar == PREFIX.size() || bar + 1 == command.size()) {
    return PluginCall{};  // malformed: refused as not granted
  }
  // Only the first bar after the prefix splits, so "plugin:fs|read_file" gives {"fs",
  // "read_file"}, and any later '|' stays in the operation.
  return PluginCall{command.substr(PREFIX.size(), bar - PREFIX.size()), command.substr(bar + 1)};
}

namespace {

// On '*' the star and text positions are remembered; on a later mismatch the star absorbs one more
// character and matching resumes. For example, "a*c" against "abbc" matches 'a', records the star
// at t=1, fails 'c' against 'b' twice, moving t to 2 and then 3, then matches 'c' and ends with p
// at the pattern's end: true.
bool segmentMatches(std::string_view pattern, std::string_view text) {
  // Classic wildcard match with '*' only, iterative with one backtrack point.
  std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Trailing stars are skipped first, so "ab*" matches "ab" as well.
  return p == pattern.size();
}

bool matchFrom(const std::vector<std::string>& pat, std::size_t pi, const std::vector<std::string>& segs,
               std::size_t si) {
  if (pi == pat.size()) return si == segs.size();
  if (pat[pi] == "**") {
    for (std::size_t k = si; k <= segs.size(); ++k) {
      if (matchFrom(pat, pi + 1, segs, k)) return true;
    }
    return false;
  }
  // Any other pattern segment needs exactly one text segment left.
  if (si == segs.size()) return false;
  return segmentMatches(pat[pi], segs[si]) && matchFrom(pat, pi + 1, segs, si + 1);
}

// Iterating a path yields the root "/" and an empty element for a trailing separator; dropping
// both makes "/a/b/" and "/a/b" give the same list [a,b].
std::vector<std::string> segments(const fs::path& path) {
  std::vector<std::string> out;
  for (const auto& part : path) {
    const auto text = part.string();
    if (text.empty() || text == "/") continue;
    out.push_back(text);
  }
  return out;
}

// Expands "$VAR/rest" with the canonical form of the folder, so that a folder
// reached through a symbolic link compares equal to the link's target.
std::optional<fs::path> expandPattern(const std::string& pattern, const ScopeDirs& dirs) {
  const std::pair<std::string_view, const fs::path*> vars[] = {
      {"$APPDATA", &dirs.appData},
      {"$DOCUMENT", &dirs.document},
      {"$DESKTOP", &dirs.desktop},
      {"$DOWNLOAD", &dirs.download},
  };
  for (const auto& [name, dir] : vars) {
    if (!pattern.starts_with(name)) continue;
    const auto rest = std::string_view(pattern).substr(name.size());
    // The name must end at '/' or at the pattern's end, so "$APPDATAX/..." is not taken as
    // $APPDATA; such a pattern ends up with nullopt below.
    if (!rest.empty() && rest.front() != '/') continue;
    // For an empty folder, load drops an allow pattern but fails entirely on a deny pattern.
    if (dir->empty()) return std::nullopt;
    std::error_code ec;
    auto base = fs::weakly_canonical(dir->lexically_normal(), ec);
    // If the folder cannot be canonicalised, its lexically normal form is used as is.
    if (ec) base = dir->lexically_normal();
    auto text = base.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return fs::path(text + std::string(rest));
  }
  // Absolute patterns are kept exactly as written, without canonicalisation; anything else that is
  // neither a known variable nor absolute yields nullopt.
  if (!pattern.empty() && pattern.front() == '/') return fs::path(pattern);
  return std::nullopt;
}

// A null value gives an empty list, so a plugin listed with null operations grants nothing; `what`
// only labels the error text.
std::expected<std::vector<std::string>, std::string> stringList(const json& value, const char* what) {
  std::vector<std::string> out;
  if (value.is_null()) return out;
  if (!value.is_array()) return std::unexpected(std::string(what) + " must be a list");
  for (const auto& item : value) {
    if (!item.is_string()) return std::unexpected(std::string(what) + " must hold texts");
    out.push_back(item.get<std::string>());
  }
  return out;
}

}  // namespace

bool globMatches(const fs::path& pattern, const fs::path& path) {
  return matchFrom(segments(pattern), 0, segments(path), 0);
}

std::expected<fs::path, base::Error> canonicalPath(const std::string& path) {
  // An embedded NUL is refused before any path call sees the text.
  if (path.empty() || path.find('\0') != std::string::npos) {
    return fail(INVALID_ARGUMENT, "path must be a non-empty absolute path");
  }
  fs::path p(path);
  if (!p.is_absolute()) return fail(INVALID_ARGUMENT, "path must be absolute");
  std::error_code ec;
  // ".." is removed textually first, so "/a/link/.." becomes "/a" without following link;
  // weakly_canonical then resolves links in the part that exists and keeps the rest as written.
  auto canonical = fs::weakly_canonical(p.lexically_normal(), ec);
  if (ec) return fail(INVALID_ARGUMENT, "path cannot be resolved");
  // weakly_canonical keeps a trailing separator for folders; drop it.
  auto text = canonical.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return fs::path(text);
}

std::expected<PermissionSet, std::string> PermissionSet::load(const json& document, const ScopeDirs& dirs) {
  if (!document.is_object()) return std::unexpected("permission document must be an object");
  PermissionSet set;
  // A missing key or any text other than "open" keeps core commands closed.
  set.coreCommandsOpen_ = document.value("coreCommands", "") == "open";
  for (const auto& [key, target] : {std::pair{"allow", &set.allow_}, std::pair{"deny", &set.deny_}}) {
    // A missing section reads as an empty object, so a document without "deny" simply denies
    // nothing.
    const auto& section = document.contains(key) ? document.at(key) : json::object();
    if (!section.is_object()) return std::unexpected(std::string(key) + " must be an object");
    for (const auto& [plugin, ops] : section.items()) {
      auto list = stringList(ops, key);
      if (!list) return std::unexpected(list.error());
      // Keys use the same "plugin|op" form that isGranted builds.
      for (const auto& op : *list) target->insert(plugin + "|" + op);
    }
  }
  // Missing "scopes", "fs" or list keys fall back to empty defaults, giving an empty scope rather
  // than an error.
  const auto scopes = document.value("scopes", json::object());
  const auto fsScope = scopes.value("fs", json::object());
  for (const auto& [key, target] :
       {std::pair{"allow", &set.fsAllow_}, std::pair{"deny", &set.fsDeny_}}) {
    auto list = stringList(fsScope.value(key, json::array()), "fs scope");
    if (!list) return std::unexpected(list.error());
    for (const auto& pattern : *list) {
      // An allow pattern that cannot be expanded is dropped, which only narrows the scope.
      if (auto expanded = expandPattern(pattern, dirs)) {
        target->push_back(*expanded);
      } else if (std::string_view(key) == "deny") {
        // A denial we cannot place must not silently vanish: refuse the whole
        // folder it names instead of loading a weaker set.
        return std::unexpected("cannot resolve denied fs pattern " + pattern);
      }
    }
  }
  const auto shellScope = scopes.value("shell", json::object());
  for (const auto& entry : shellScope.value("allow", json::array())) {
    if (!entry.is_object() || !entry.contains("name") || !entry["name"].is_string()) {
      return std::unexpected("shell scope entries need a name");
    }
    // Only a list of whole argument vectors: "any arguments" (true) would let
    // the page point the sidecar at any file.
    const auto vectors = entry.value("args", json::array());
    if (!vectors.is_array()) return std::unexpected("a sidecar's args must be a list of argument vectors");
    // operator[] creates the entry even when "args" is absent, so the sidecar is known but has no
    // vectors, and check's any_of over an empty list refuses every start.
    auto& allowed = set.sidecars_[entry["name"].get<std::string>()];
    for (const auto& vector : vectors) {
      if (!vector.is_array()) return std::unexpected("a sidecar's args must be a list of argument vectors");
      auto list = stringList(vector, "a sidecar's argument vector");
      if (!list) return std::unexpected(list.error());
      allowed.push_back(std::move(*list));
    }
  }
  auto storeFiles = stringList(scopes.value("store", json::object()).value("allow", json::array()), "store scope");
  if (!storeFiles) return std::unexpected(storeFiles.error());
  set.storeFiles_.insert(storeFiles->begin(), storeFiles->end());
  return set;
}

bool PermissionSet::isGranted(const std::string& plugin, const std::string& operation) const {
  const auto key = plugin + "|" + operation;
  // A key in both sets is refused, as is a key in neither.
  return !deny_.contains(key) && allow_.contains(key);
}

bool PermissionSet::pathInScope(const fs::path& canonical) const {
  for (const auto& pattern : fsDeny_) {
    if (globMatches(pattern, canonical)) return false;
  }
  for (const auto& pattern : fsAllow_) {
    if (globMatches(pattern, canonical)) return true;
  }
  return false;
}

std::vector<fs::path> PermissionSet::scopeFolders() const {
  std::vector<fs::path> folders;
  for (const auto& pattern : fsAllow_) {
    if (pattern.filename() != "**") continue;
    const fs::path folder = pattern.parent_path();
    if (folder.string().find('*') == std::string::npos) folders.push_back(folder);
  }
  return folders;
}

std::expected<json, base::Error> PermissionSet::check(const std::string& command, const json& args) const {
  const auto call = parsePluginCommand(command);
  if (!call) {
    // Core commands pass with their arguments unchanged when the document opened them.
    if (coreCommandsOpen_) return args;
    return fail(PERMISSION_DENIED, "command " + command + " is not granted to this window");
  }
  if (!isGranted(call->plugin, call->operation)) {
    return fail(PERMISSION_DENIED, command + " is not allowed", {{"command", command}});
  }
  if (call->plugin == "fs") {
    if (!args.is_object() || !args.contains("path") || !args["path"].is_string()) {
      return fail(INVALID_ARGUMENT, "args.path must be an absolute path");
    }
    auto canonical = canonicalPath(args["path"].get<std::string>());
    // Relative, empty or unresolvable paths come back as INVALID_ARGUMENT from canonicalPath.
    if (!canonical) return std::unexpected(canonical.error());
    if (!pathInScope(*canonical)) {
      return fail(PERMISSION_DENIED, "path is outside the allowed scope", {{"command", command}});
    }
    // The handler receives the checked canonical path, not the page's text, which could lead
    // elsewhere through ".." or a link.
    auto rewritten = args;
    rewritten["path"] = canonical->string();
    return rewritten;
  }
  // Other shell operations pass on the grant alone.
  if (call->plugin == "shell" && (call->operation == "execute" || call->operation == "spawn")) {
    const auto given = args.is_object() && args.contains("program") ? args["program"] : json(nullptr);
    const auto program = given.is_string() ? given.get<std::string>() : std::string();
    const auto sidecar = sidecars_.find(program);
    if (sidecar == sidecars_.end()) {
      return fail(PERMISSION_DENIED, "program is not an allowed sidecar", {{"command", command}});
    }
    const auto passed = args.is_object() && args.contains("args") ? args["args"] : json(nullptr);
    // Absent or null args compare as an empty array, so a listed empty vector allows a start
    // without arguments.
    const auto vector = passed.is_null() ? json::array() : passed;
    // Whole JSON arrays are compared, so the count, order and every string must match one listed
    // vector exactly.
    const bool allowed = std::ranges::any_of(sidecar->second, [&](const auto& v) { return vector == json(v); });
    if (!allowed) {
      return fail(PERMISSION_DENIED, "these arguments are not allowed for " + program, {{"command", command}});
    }
  }
  if (call->plugin == "store") {
    // A non-object args or a missing or non-string name is refused.
    const auto name = args.is_object() ? args.value("name", json(nullptr)) : json(nullptr);
    if (!name.is_string() || !storeFiles_.contains(name.get<std::string>())) {
      return fail(PERMISSION_DENIED, "this store file is not open to the page", {{"command", command}});
    }
  }
  return args;
}

}  // namespace zelvora::shell
