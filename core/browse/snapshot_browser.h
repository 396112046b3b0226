// SnapshotBrowser: looking into the account's snapshots from the window.
// A folder is listed by the engine once and kept, so paging through it,
// sorting it by another column or coming back to it costs no engine run (each
// run costs the repository's key derivation); search results and the
// differences between two snapshots are kept the same way. Pages are cut and
// sorted here: folders first, then by name (in Turkish order), size or
// modification time.
//
// A preview is the text of one small file, restored by the engine into a
// private folder beside the account's repository configuration, read, and
// removed at once: nothing reaches the user's folders, and the page gets
// text only.
//
// The repository password is taken from the vault for each engine run and
// never kept; a locked vault answers BROWSE_REPO_LOCKED even for what is
// kept. Kept results are tied to the repository's configuration file, so
// another account never sees them.
//
// Thread safety: every method may be called from any thread; engine runs
// happen outside the lock, so several may run at once.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "core/browse/snapshot_reads.h"
#include "core/kopia/executor.h"
#include "core/vault/repo_state.h"

namespace zelvora::browse {

enum class SortColumn { Name, Size, Modified };
std::optional<SortColumn> parseSortColumn(std::string_view text);  // "name" | "size" | "mtime"

inline constexpr std::uint64_t PAGE_DEFAULT = 100;
inline constexpr std::uint64_t PAGE_MAX = 1000;
inline constexpr std::uint64_t FIND_LIMIT = 1000;      // matches kept of one search
inline constexpr std::uint64_t DIFF_SHOWN_MAX = 5000;  // changes kept of one comparison
inline constexpr std::uint64_t PREVIEW_MAX_BYTES = 512 * 1024;
inline constexpr std::size_t KEPT_RESULTS = 16;  // folders, searches and comparisons kept, newest first

struct PageRequest {
  std::uint64_t offset = 0;
  std::uint64_t limit = PAGE_DEFAULT;  // 1..PAGE_MAX
  SortColumn sort = SortColumn::Name;
  bool descending = false;
};

struct BrowsePage {
  std::string snapshotId;
  std::string path;     // "" for the root
  std::string pattern;  // the search's; "" for a folder
  EntryType type = EntryType::Folder;  // of the entry at `path`
  std::uint64_t total = 0;    // entries in the whole list
  std::uint64_t folders = 0;  // of them, folders (they come first)
  std::uint64_t offset = 0;
  std::vector<SnapshotEntry> entries;
  bool truncated = false;  // a search that matched more than it keeps, a folder larger than the engine lists

  // {snapshotId, path, pattern|null, type, total, folders, offset, truncated,
  //  entries [{name, path, type, size, mtime, mode, target|null}]}
  [[nodiscard]] nlohmann::json toJson() const;
};

struct DiffPage {
  std::string fromId, toId, path;
  DiffSummary summary;
  std::uint64_t total = 0;  // changes listed (files, links and folders)
  std::uint64_t offset = 0;
  std::vector<DiffItem> items;
  bool truncated = false;  // more changes than DIFF_SHOWN_MAX; the summary still counts all

  // {from, to, path, summary {...}, total, offset, truncated, changes [{change,
  //  name, path, type, size, mtime, previousSize|null, previousMtime|null}]}
  [[nodiscard]] nlohmann::json toJson() const;
};

inline constexpr const char* BROWSE_PREVIEW_NOT_FILE = "BROWSE_PREVIEW_NOT_FILE";    // a folder or a link
inline constexpr const char* BROWSE_PREVIEW_TOO_LARGE = "BROWSE_PREVIEW_TOO_LARGE";  // above PREVIEW_MAX_BYTES
inline constexpr const char* BROWSE_PREVIEW_NOT_TEXT = "BROWSE_PREVIEW_NOT_TEXT";    // binary content
inline constexpr const char* BROWSE_PREVIEW_FAILED = "BROWSE_PREVIEW_FAILED";        // the private copy failed

struct FilePreview {
  std::string snapshotId, path, name;
  std::uint64_t size = 0;
  std::string mtime;
  std::string text;      // UTF-8
  std::string encoding;  // the file's: "utf-8" | "windows-1254"

  // {snapshotId, path, name, size, mtime, text, encoding}
  [[nodiscard]] nlohmann::json toJson() const;
};

class SnapshotBrowser {
 public:
  SnapshotBrowser(vault::RepoState& vault, std::shared_ptr<const kopia::KopiaExecutor> executor);

  // A page of the folder at `path` (a file or link: the entry itself).
  base::Result<BrowsePage> list(const std::string& snapshotId, const std::string& path, const PageRequest& page);
  // A page of the entries below `path` whose names match `pattern` (the
  // first FIND_LIMIT matches, sorted like a folder).
  base::Result<BrowsePage> find(const std::string& snapshotId, const std::string& path, const std::string& pattern,
                                const PageRequest& page);
  // The changes from one snapshot to another (at `path` in both), in the
  // engine's order (depth first, by name).
  base::Result<DiffPage> diff(const std::string& fromId, const std::string& toId, const std::string& path,
                              std::uint64_t offset, std::uint64_t limit);
  // The text of a file of at most PREVIEW_MAX_BYTES.
  base::Result<FilePreview> preview(const std::string& snapshotId, const std::string& path);

  // Drops everything kept (sign-out, another account).
  void forget();

 private:
  struct Kept;
  base::Result<RepoAccess> access(base::SecretBytes& password) const;
  std::shared_ptr<const Kept> lookup(const std::string& key);
  void keep(const std::string& key, std::shared_ptr<const Kept> value);
  base::Result<BrowsePage> pageOf(const Kept& kept, const PageRequest& page);

  vault::RepoState& vault_;
  std::shared_ptr<const kopia::KopiaExecutor> executor_;
  std::mutex mutex_;
  std::list<std::pair<std::string, std::shared_ptr<const Kept>>> kept_;  // newest first
  std::mutex previewMutex_;  // one private copy at a time
};

}  // namespace zelvora::browse
