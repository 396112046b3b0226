/*
 * Parses command-line words made only of `--name` options. Names in `flags` take no value; names
 * in `valued` take the next word as their value. `get` and `number` read the stored values after a
 * successful parse.
 */
#include "service/cli/args.h"

#include <charconv>

namespace zelvora::service::cli {

std::expected<Args, std::string> Args::parse(const std::vector<std::string>& words,
                                             const std::set<std::string>& valued,
                                             const std::set<std::string>& flags) {
  Args args;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    // Every word must be an option or an option's value; a bare word ends the parse.
    if (!word.starts_with("--")) return std::unexpected("unexpected argument: " + word);
    const std::string name = word.substr(2);
    // Flags are checked first, so a name in both sets acts as a flag. Repeating a flag is no
    // error.
    if (flags.count(name)) {
      args.flags_.insert(name);
      continue;
    }
    if (!valued.count(name)) return std::unexpected("unknown option: " + word);
    if (i + 1 >= words.size()) return std::unexpected("option " + word + " needs a value");
    if (args.values_.count(name)) return std::unexpected("option " + word + " given twice");
    // The next word is taken as the value even when it starts with "--".
    args.values_[name] = words[++i];
  }
  return args;
}

std::optional<std::string> Args::get(const std::string& name) const {
  const auto it = values_.find(name);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

std::expected<std::optional<long long>, std::string> Args::number(const std::string& name) const {
  const auto text = get(name);
  // An absent option is no error: it gives an empty optional.
  if (!text) return std::optional<long long>{};
  long long value = 0;
  const auto [ptr, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
  // A negative value, a leading '+', trailing text, or a number too large for `long long` all give
  // the same error.
  if (text->empty() || ec != std::errc() || ptr != text->data() + text->size() || value < 0) {
    return std::unexpected("option --" + name + " needs a whole number, got: " + *text);
  }
  return std::optional<long long>(value);
}

}  // namespace zelvora::service::cli
