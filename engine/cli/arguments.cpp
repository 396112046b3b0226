/*
 * Splits a command line into positional words and a multimap of flags, checking each flag name
 * against two fixed sets: flags that take a value and switches. parseArguments builds the result,
 * and value, values, countFlag and allowOnly read it. Parsing accepts any known flag for any
 * command, so each command calls allowOnly with the flags it takes.
 */
#include "engine/cli/arguments.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <set>

namespace zelvora::engine::cli {
namespace {

// A value flag takes its value after "=" or as the next word.
const std::set<std::string>& valueFlags() {
  static const std::set<std::string> flags = {
      "config-file", "path",   "description", "tags",   "bucket",     "endpoint",          "region",
      "prefix",      "access-key", "secret-access-key", "session-token", "parallel", "compression-level",
      "password", "keep-latest", "keep-hourly", "keep-daily", "keep-weekly", "keep-monthly", "keep-annual", "safety",
      "offset", "limit", "on-conflict", "target", "exclude",
      "max-upload-speed"};
  return flags;
}

const std::set<std::string>& switchFlags() {
  static const std::set<std::string> flags = {"json",    "disable-tls", "no-progress", "progress", "help",
                                                     "version", "dry-run",     "delete",      "full",     "global",
                                                     "all"};
  return flags;
}

}  // namespace

std::optional<std::string> Arguments::value(const std::string& name) const {
  auto it = flags.find(name);
  if (it == flags.end()) return std::nullopt;
  return it->second;
}

std::vector<std::string> Arguments::values(const std::string& name) const {
  std::vector<std::string> out;
  // equal_range gives a repeated flag's values in the order they were given, because a multimap
  // keeps equal keys in insertion order.
  auto [first, last] = flags.equal_range(name);
  for (auto it = first; it != last; ++it) out.push_back(it->second);
  return out;
}

Result<Arguments> parseArguments(const std::vector<std::string>& argv) {
  Arguments args;
  for (std::size_t i = 0; i < argv.size(); ++i) {
    const std::string& word = argv[i];
    // Everything after a bare "--" is positional, even words that look like flags.
    if (word == "--") {
      args.words.insert(args.words.end(), argv.begin() + static_cast<std::ptrdiff_t>(i) + 1, argv.end());
      break;
    }
    if (!word.starts_with("--")) {
      args.words.push_back(word);
      continue;
    }
    std::string name = word.substr(2);
    std::optional<std::string> value;
    // Splits at the first "=" only, so "--password=a=b" gives the name "password" and the value
    // "a=b".
    if (auto eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    if (valueFlags().contains(name)) {
      if (!value) {
        if (i + 1 >= argv.size()) return fail(USAGE, "flag --" + name + " needs a value");
        // The next word is taken as the value whatever it looks like, so in "--path --json" the
        // path is "--json".
        value = argv[++i];
      }
      args.flags.emplace(name, *value);
    } else if (switchFlags().contains(name)) {
      if (value && *value != "true" && *value != "false")
        return fail(USAGE, "flag --" + name + " takes no value");
      // "=false" leaves the switch out, just as if it were absent; no value or "=true" stores an
      // empty string, because has() checks only presence.
      if (!value || *value == "true") args.flags.emplace(name, "");
    } else {
      return fail(USAGE, "unknown flag --" + name);
    }
  }
  return args;
}

Result<std::uint64_t> countFlag(const Arguments& args, const std::string& name, std::uint64_t fallback,
                                std::uint64_t max) {
  auto text = args.value(name);
  if (!text) return fallback;
  char* end = nullptr;
  errno = 0;
  const unsigned long long n = std::strtoull(text->c_str(), &end, 10);
  // strtoull on its own accepts leading spaces, a sign ("-1" wraps to a huge number) and trailing
  // text. Requiring a leading digit, an `end` at the terminator and an unchanged errno rejects
  // those, and `n > max` bounds the rest.
  if (text->empty() || !std::isdigit(static_cast<unsigned char>(text->front())) || *end != '\0' || errno != 0 || n > max)
    return fail(USAGE, "--" + name + " takes a count from 0 to " + std::to_string(max));
  return n;
}

Result<void> allowOnly(const Arguments& args, std::initializer_list<const char*> allowed) {
  for (const auto& [name, value] : args.flags) {
    // config-file is accepted by every command, so no command lists it.
    if (name == "config-file") continue;
    if (std::none_of(allowed.begin(), allowed.end(), [&](const char* a) { return name == a; }))
      return fail(USAGE, "flag --" + name + " does not apply to this command");
  }
  return {};
}

}  // namespace zelvora::engine::cli
