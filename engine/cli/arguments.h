// Arguments: the command line split into words and flags the way kopia takes
// them. Flags may stand anywhere after the program name, as "--name=value" or
// "--name value" (for flags that take a value) or "--name" (switches); a
// flag may repeat ("--tags a:b --tags c:d").
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/common/error.h"

namespace zelvora::engine::cli {

struct Arguments {
  std::vector<std::string> words;                          // command words and positional arguments
  std::multimap<std::string, std::string> flags;           // name without "--" → value ("" for switches)

  [[nodiscard]] bool has(const std::string& name) const { return flags.contains(name); }
  [[nodiscard]] std::optional<std::string> value(const std::string& name) const;
  [[nodiscard]] std::vector<std::string> values(const std::string& name) const;
};

// USAGE for a value flag without its value or a flag that is not known at
// all. Which flags a command accepts is checked by the command.
Result<Arguments> parseArguments(const std::vector<std::string>& argv);

// The whole number a flag gives, `fallback` when it is absent; USAGE when it
// is not a number from 0 to `max`.
Result<std::uint64_t> countFlag(const Arguments& args, const std::string& name, std::uint64_t fallback,
                                std::uint64_t max);

// USAGE naming the first flag that is not in `allowed`.
Result<void> allowOnly(const Arguments& args, std::initializer_list<const char*> allowed);

}  // namespace zelvora::engine::cli
