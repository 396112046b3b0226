/*
 * The constructor normalizes each pattern into a Rule; matches() runs fnmatch on the name or the
 * whole path, stopping at the first rule that matches.
 */
#include "engine/ops/exclude_rules.h"

#include <fnmatch.h>

#include <algorithm>

namespace zelvora::engine {
namespace {

std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  // An all-blank pattern becomes empty and is dropped further down.
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace

ExcludeRules::ExcludeRules(const std::vector<std::string>& patterns) {
  for (const auto& text : patterns) {
    std::string glob = trimmed(text);
    std::replace(glob.begin(), glob.end(), '\\', '/');
    Rule rule;
    // "temp//" becomes "temp" limited to folders; a lone "/" is kept here and dropped further
    // down.
    while (glob.size() > 1 && glob.back() == '/') {
      rule.foldersOnly = true;
      glob.pop_back();
    }
    while (glob.starts_with("**/")) glob.erase(0, 3);
    if (glob.starts_with("/")) {
      rule.anchored = true;
      // "///logs" becomes "logs".
      glob.erase(0, glob.find_first_not_of('/'));
    } else {
      rule.anchored = glob.find('/') != std::string::npos;
    }
    if (glob.empty() || glob == "/") continue;
    rule.glob = std::move(glob);
    rules_.push_back(std::move(rule));
  }
}

bool ExcludeRules::matches(std::string_view relative, bool isFolder) const {
  const std::string path(relative);
  const auto slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  for (const auto& rule : rules_) {
    if (rule.foldersOnly && !isFolder) continue;
    const std::string& subject = rule.anchored ? path : name;
    // FNM_PATHNAME keeps "*" from crossing a "/" in anchored paths.
    const int flags = FNM_CASEFOLD | (rule.anchored ? FNM_PATHNAME : 0);
    if (::fnmatch(rule.glob.c_str(), subject.c_str(), flags) == 0) return true;
  }
  return false;
}

}  // namespace zelvora::engine
