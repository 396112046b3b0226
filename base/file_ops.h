// The few file-system operations std::filesystem has no portable form for:
// folders that are private from the moment they exist, a rename that never
// replaces what is at its target, and whether this process may read a file.
// file_ops_posix.cpp implements them (a Windows implementation would use
// CreateDirectoryW with an owner-only security descriptor, MoveFileExW
// without MOVEFILE_REPLACE_EXISTING and CreateFileW).
//
// Failures are std::error_code values; compare them with std::errc.
#pragma once

#include <expected>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace zelvora::base {

// Creates one folder readable only by its owner; file_exists when something
// is already at `path`.
std::error_code createPrivateFolder(const std::filesystem::path& path);

// Creates a new private folder in `parent` named `prefix` plus six random
// characters, and gives its path.
std::expected<std::filesystem::path, std::error_code> createPrivateTempFolder(const std::filesystem::path& parent,
                                                                               std::string_view prefix);

// Renames `from` to `to` unless something is at `to` (then file_exists, and
// nothing moves).
std::error_code renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

// Whether this process may open the file for reading.
bool canRead(const std::filesystem::path& path);

// Swaps what is at `a` and `b` (two folders, say) in one step: anyone looking
// sees both before or both after. operation_not_supported where the file
// system cannot (the caller then does it in two renames).
std::error_code exchangePaths(const std::filesystem::path& a, const std::filesystem::path& b);

// Whether this process may add, remove and rename entries of the folder.
bool canChange(const std::filesystem::path& folder);

}  // namespace zelvora::base
