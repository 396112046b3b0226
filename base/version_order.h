// The order of release versions: MAJOR.MINOR.PATCH with an optional
// pre-release after "-" ("1.0.0-rc.2") and optional build data after "+"
// (ignored). Precedence as semantic versioning defines it: numbers compare as
// numbers ("1.2.10" > "1.2.9"), a pre-release is older than its release, and
// pre-release identifiers compare one by one (numeric ones as numbers and
// below alphanumeric ones; a shorter list that is a prefix is older:
// "rc.2" < "rc.10" < "rc.10.1" < "rc.a").
//
// The updater refuses anything that is not newer than the running program by
// this order, and the development service offers only what is newer by it, so
// both sides share this one function.
//
// Thread safety: pure functions.
#pragma once

#include <optional>
#include <string_view>

namespace zelvora::base {

// True for a version of the form above: no leading zeros in numbers, no empty
// identifiers, identifiers of [0-9A-Za-z-] only.
bool isVersion(std::string_view text);

// -1, 0 or 1 as a is older than, equal to or newer than b; none when either is
// not a version.
std::optional<int> compareVersions(std::string_view a, std::string_view b);

}  // namespace zelvora::base
