// restoreEntries: writes entries of a snapshot (the whole root folder, a
// sub-folder, a file or a link) back into the file system.
//
// Every blob is decrypted and checked against its keyed id before a byte of
// it is written. Each file is written under a temporary name beside its place
// (".zr-<tag>-<random>"), by `workers` threads chunk by chunk; each chunk is
// read back from the file after it is written and compared with the checked
// bytes, and the file is renamed into place only when all of its chunks
// checked out and read back equal and its length is right. A file that fails
// is reported and never appears under its real name; the rest is still
// restored. Modes and modification times of files, folders and links are
// restored; folders get theirs last, deepest first.
//
// Where the target already holds something at an entry's place:
//  - the same content (a file whose chunks hash to the snapshot's ids, a link
//    with the same target): left as it is and counted as unchanged, so
//    running a restore again (after a kill, say) rewrites nothing;
//  - a folder where a folder goes: restored into (merged);
//  - anything else: the conflict choice (restore_place.h). Overwrite (the
//    default, what a whole restore has always done) replaces it (a folder in
//    the way only when empty), Rename keeps both (the restored entry takes
//    "name (geri yüklendi).ext"), Skip leaves it and restores nothing there.
//    Under Rename and Skip nothing is ever replaced, even when the entry
//    appears while the restore runs.
//
// Thread safety: the repository may be used by other readers meanwhile.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/ops/restore_place.h"
#include "engine/repo/repository.h"

namespace zelvora::engine {

struct RestoreItem {
  TreeEntry entry;                     // a folder, a file or a link of a snapshot
  std::filesystem::path destination;  // absolute path the entry itself takes (a folder's contents go in it)
};

struct RestoreOptions {
  unsigned workers = 2;
  std::FILE* progressOut = nullptr;
  std::string tempTag;  // temporaries are ".zr-<tag>-<random>" (see restore_journal.h)
  OnConflict onConflict = OnConflict::Overwrite;
};

struct RestoreFailure {
  std::string path;     // the entry's place in the target
  std::string code;     // CORRUPT (repository damage), VERIFY_FAILED, RESTORE_ERROR (file system)
  std::string message;  // one line naming the path
};

struct RestoredAs {
  std::string path;        // the entry's own place, taken by something else
  std::string restoredAs;  // where the restored entry went instead
};

struct RestoreSummary {
  std::uint64_t files = 0;      // files now in place with the snapshot's content (written or unchanged)
  std::uint64_t dirs = 0;       // folders restored into
  std::uint64_t symlinks = 0;   // links in place (created or unchanged)
  std::uint64_t bytes = 0;      // total size of those files
  std::uint64_t verified = 0;   // files read back (or, unchanged, compared) and equal to the snapshot
  std::uint64_t unchanged = 0;  // files and links that were already in place and were left untouched
  std::vector<std::string> overwritten;  // paths replaced (Overwrite)
  std::vector<RestoredAs> renamed;       // entries kept beside what held their place (Rename)
  std::vector<std::string> skipped;      // places left as they were (Skip)
  std::vector<RestoreFailure> errors;    // one per failed item; those items are not in place
};

// The summary is returned even when items failed (errors non-empty; a
// folder whose tree cannot be read is one such item); an error result means
// nothing could be started (a destination's parent folder not creatable).
Result<RestoreSummary> restoreEntries(const Repository& repo, const std::vector<RestoreItem>& items,
                                      const RestoreOptions& options);

}  // namespace zelvora::engine
