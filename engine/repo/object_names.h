// The names a repository of this engine gives its objects (see
// docs/engine-format.md): the format record, "packs/xx/<32 hex>" where xx
// are the name's first two digits, and "<folder>/<32 hex>" in index/,
// snapshots/, maintenance/ and policies/ (lower-case hex throughout). Copying
// a repository takes only such names from a listing, so a storage cannot
// slip another file into the copy or steer where one is written.
//
// Thread safety: pure function.
#pragma once

#include <string_view>

namespace zelvora::engine {

[[nodiscard]] bool isRepositoryObject(std::string_view name);

}  // namespace zelvora::engine
