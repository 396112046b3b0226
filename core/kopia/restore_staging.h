// Restoring without touching what the target folder already holds until the
// user has decided: the engine restores into a staging folder inside the
// target (same file system, so placing is a rename per entry), the staged
// entries whose place is taken are listed, and placement moves everything in
// with the user's choice for those: overwrite, keep both (the restored copy
// gets a new name) or skip. Nothing is ever half-written in the target: a file
// is either renamed in whole or not at all, and a cancelled restore removes
// only the staging folder.
//
// Folders merge: a staged folder whose place is free moves in whole; one whose
// place holds a folder has its entries placed one by one. A staged entry whose
// place holds something of another kind (a file where a folder comes, a
// folder where a file comes) is a conflict too; "overwrite" never replaces a
// folder, it keeps both there instead.
//
// Thread safety: functions over the file system; call them from one worker
// thread per restore.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace zelvora::kopia {

inline constexpr std::string_view STAGING_PREFIX = ".zelvora-geri-yukleme-";
inline constexpr std::size_t CONFLICT_EXAMPLES = 5;  // conflicting paths named to the user

enum class ConflictChoice { Overwrite, KeepBoth, Skip };
std::optional<ConflictChoice> parseConflictChoice(std::string_view text);  // "overwrite" | "keepBoth" | "skip"
std::string_view conflictChoiceName(ConflictChoice choice);

// Creates `target` (and its parents) when missing, then a new, empty staging
// folder inside it. Fails with RESTORE_TARGET_INVALID for a relative target or
// one that is not a folder, RESTORE_TARGET_UNWRITABLE when nothing can be
// created there.
base::Result<std::filesystem::path> makeStagingFolder(const std::filesystem::path& target);

struct StagedScan {
  std::uint64_t files = 0;      // regular files staged
  std::uint64_t conflicts = 0;  // staged entries whose place in the target is taken
  std::vector<std::string> examples;  // the first CONFLICT_EXAMPLES conflicting paths, below the target
};

// Walks the staging folder and finds the staged entries whose place in
// `target` is taken.
base::Result<StagedScan> scanStaged(const std::filesystem::path& staging, const std::filesystem::path& target);

struct PlacementReport {
  std::uint64_t placed = 0;       // files now in the target as restored (new, overwritten or kept beside)
  std::uint64_t overwritten = 0;  // of them, replacing a file
  std::uint64_t keptBoth = 0;     // of them, under a new name beside the existing entry
  std::uint64_t skipped = 0;      // files not placed (their place was taken and the choice was skip)
  std::vector<std::string> failures;  // "<path>: <reason>" for entries that could not be moved
};

// Moves the staged entries into `target` with `choice` for conflicts, then
// removes the staging folder (with whatever was skipped).
PlacementReport placeStaged(const std::filesystem::path& staging, const std::filesystem::path& target,
                            ConflictChoice choice);

// The n-th name (n ≥ 1) of a restored copy kept beside an entry of the same
// name: "rapor.pdf" → "rapor (geri yüklendi).pdf", then "rapor (geri yüklendi
// 2).pdf"; a folder or a name without an extension gets the words at its end.
std::string keptBothName(const std::string& name, int n, bool isFolder);

// Removes a staging folder and everything in it; true when it is gone.
bool removeStaging(const std::filesystem::path& staging);

}  // namespace zelvora::kopia
