// Reading a snapshot without restoring it: the engine's `ls`, `find` and
// `diff` (ID[/PATH] forms, JSON answers) through the KopiaExecutor, read into
// typed entries, and the engine's failures turned into codes the page
// decides by. Each call is one engine run and costs the repository's key
// derivation (about half a second), so callers list a folder once and keep
// it (SnapshotBrowser).
//
// Thread safety: blocks until the engine exits; call from a worker thread.
// Any number may run at once (the engine only reads).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/secret_bytes.h"
#include "core/kopia/executor.h"

namespace zelvora::browse {

// Codes of the browser's failures.
inline constexpr const char* BROWSE_INVALID_ARGUMENT = "BROWSE_INVALID_ARGUMENT";  // a bad id, path, pattern or page
inline constexpr const char* BROWSE_REPO_LOCKED = "BROWSE_REPO_LOCKED";  // the vault is locked or has no repository
inline constexpr const char* BROWSE_SNAPSHOT_NOT_FOUND = "BROWSE_SNAPSHOT_NOT_FOUND";
inline constexpr const char* BROWSE_PATH_NOT_FOUND = "BROWSE_PATH_NOT_FOUND";
inline constexpr const char* BROWSE_ENGINE_FAILED = "BROWSE_ENGINE_FAILED";  // anything else the engine reported

enum class EntryType { File, Folder, Symlink };
std::string_view entryTypeName(EntryType type);  // "file" | "dir" | "symlink", the engine's words

struct SnapshotEntry {
  std::string name;
  std::string path;  // below the snapshot's root
  EntryType type = EntryType::File;
  std::uint64_t size = 0;  // a folder's: the files below it
  std::string mtime;       // RFC 3339 UTC with nanoseconds (fixed width: sorts as text)
  std::string mode;        // "0644"
  std::string target;      // a link's
};

// What a run needs of the account's repository.
struct RepoAccess {
  std::string configFile;
  const base::SecretBytes* password = nullptr;  // not owned
};

struct FolderListing {
  EntryType type = EntryType::Folder;  // of the entry at the path: a file or link lists itself
  std::uint64_t total = 0;             // entries in the folder (may exceed entries.size() when capped)
  std::vector<SnapshotEntry> entries;  // the engine's order (bytewise by name)
};

// At most this many entries of one folder are read; the rest are counted.
inline constexpr std::uint64_t LIST_MAX_ENTRIES = 200'000;

// `ls ID[/PATH] --json`.
base::Result<FolderListing> listFolder(const kopia::KopiaExecutor& executor, const RepoAccess& repo,
                                       const std::string& snapshotId, const std::string& path);

struct FindResult {
  std::vector<SnapshotEntry> matches;  // depth first, by name
  bool truncated = false;              // more matched than the limit
};

// `find ID[/PATH] PATTERN --limit=N --json`: names containing the pattern (or
// matching it whole with * and ?), case and Turkish marks ignored.
base::Result<FindResult> findEntries(const kopia::KopiaExecutor& executor, const RepoAccess& repo,
                                     const std::string& snapshotId, const std::string& path,
                                     const std::string& pattern, std::uint64_t limit);

enum class Change { Added, Removed, Changed };
std::string_view changeName(Change change);

struct DiffItem {
  Change change = Change::Added;
  SnapshotEntry entry;  // as it is now (as it was, for a removed one)
  std::optional<std::uint64_t> previousSize;  // a changed entry's
  std::string previousMtime;
};

struct DiffSummary {
  std::uint64_t added = 0, removed = 0, changed = 0;  // files and links
  std::uint64_t addedBytes = 0, removedBytes = 0, changedBytes = 0;
};

struct DiffResult {
  std::vector<DiffItem> items;  // depth first, by name
  DiffSummary summary;
};

// `diff FROM[/PATH] TO[/PATH] --json`.
base::Result<DiffResult> diffSnapshots(const kopia::KopiaExecutor& executor, const RepoAccess& repo,
                                       const std::string& fromId, const std::string& toId, const std::string& path);

// `snapshot restore ID/PATH FILE`: one file written as `file` (the preview's
// private copy). No progress; the engine's read-back checks apply.
base::Result<void> restoreOneFile(const kopia::KopiaExecutor& executor, const RepoAccess& repo,
                                  const std::string& snapshotId, const std::string& path, const std::string& file);

// "ID" or "ID/PATH" for the engine; BROWSE_INVALID_ARGUMENT for an empty id,
// one holding "/" or starting with "-", or a path that is not inside a
// snapshot ("" is the root).
base::Result<std::string> snapshotWord(const std::string& snapshotId, const std::string& path);

// The engine's failure as the browser's: PATH_NOT_FOUND and NOT_FOUND become
// BROWSE_PATH_NOT_FOUND and BROWSE_SNAPSHOT_NOT_FOUND, the rest
// BROWSE_ENGINE_FAILED with {engineCode, stderr} in its details.
base::Error browseError(const kopia::KopiaError& error);

}  // namespace zelvora::browse
