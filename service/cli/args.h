// A small command-line reader: command words first, then "--name value"
// options and "--flag" switches. Unknown or repeated options are errors, so a
// typo never silently falls back to a default.
#pragma once

#include <expected>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zelvora::service::cli {

class Args {
 public:
  // `valued`: options that take a value; `flags`: switches without one.
  static std::expected<Args, std::string> parse(const std::vector<std::string>& words,
                                                const std::set<std::string>& valued,
                                                const std::set<std::string>& flags);

  [[nodiscard]] std::optional<std::string> get(const std::string& name) const;
  [[nodiscard]] bool flag(const std::string& name) const { return flags_.count(name) != 0; }
  // A whole number option; an error names the option.
  [[nodiscard]] std::expected<std::optional<long long>, std::string> number(const std::string& name) const;

 private:
  std::map<std::string, std::string> values_;
  std::set<std::string> flags_;
};

}  // namespace zelvora::service::cli
