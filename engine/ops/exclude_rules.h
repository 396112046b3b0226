// ExcludeRules: the names a backup leaves out, written the way the backup
// jobs' presets write them ("*.log", "temp/", "Cache/", "logo_temp/").
//
// - A pattern without a slash (other than a trailing one) matches an entry's
//   name at any depth: "*.tmp" leaves out every .tmp file below the source.
// - A trailing "/" limits the pattern to folders: "temp/" leaves out every
//   folder named temp and all it holds, but not a file named temp.
// - A pattern with a slash inside ("arsiv/2019", "/logs") is anchored at the
//   source folder and matched against the path below it; a leading "**/"
//   makes it unanchored again.
// - "*" is any run of characters within a name, "?" one character, "[…]" a
//   set, as in shell globs. A "\" reads as a folder separator, since the
//   patterns are often typed by people used to Windows paths.
// - ASCII letters match regardless of case ("Temp/" and "temp/" are the same
//   rule; the presets write both), other characters exactly.
//
// Blank patterns are ignored. Thread safety: immutable after construction;
// matches() may be called from any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zelvora::engine {

class ExcludeRules {
 public:
  ExcludeRules() = default;
  explicit ExcludeRules(const std::vector<std::string>& patterns);

  // `relative` is the entry's path below the source folder, "/"-separated,
  // without a leading slash; its last part is the entry's name.
  [[nodiscard]] bool matches(std::string_view relative, bool isFolder) const;
  [[nodiscard]] bool empty() const { return rules_.empty(); }

 private:
  struct Rule {
    std::string glob;
    bool anchored = false;    // matched against the whole relative path
    bool foldersOnly = false;
  };
  std::vector<Rule> rules_;
};

}  // namespace zelvora::engine
