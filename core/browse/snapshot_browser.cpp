/*
 * Serves paged listings, searches, comparisons and text previews of a repository's snapshots,
 * keeping engine results so later pages need no engine run. Each public method first gets
 * repository access from the vault, then looks its key up in kept_, a newest-first list guarded by
 * mutex_. On a miss it runs the engine outside the lock, wraps the result in a Kept and stores it
 * with keep. Kept records are shared as const pointers: pageOf cuts a page through the sort order
 * that Kept::order builds once per column and direction. preview reuses kept records where it can,
 * restores one file into a private folder, reads it and decodes it.
 */
#include "core/browse/snapshot_browser.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <numeric>

#include "base/file_ops.h"
#include "base/native_file.h"
#include "core/browse/name_order.h"
#include "core/browse/preview_text.h"
#include "core/log/log.h"

namespace zelvora::browse {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* LOG_TARGET = "zelvora_desktop_lib::browse";
// preview removes every folder in the configuration's folder whose name starts with this, so no
// other folder there may use the prefix.
constexpr std::string_view PREVIEW_PREFIX = ".zelvora-onizleme-";

// An empty string becomes JSON null, which is how an absent link target, search pattern or
// previous mtime appears on the page.
json textOrNull(const std::string& text) { return text.empty() ? json(nullptr) : json(text); }

// Shared by BrowsePage and DiffPage, so an entry has the same fields in both.
json entryJson(const SnapshotEntry& e) {
  return {{"name", e.name}, {"path", e.path},   {"type", entryTypeName(e.type)}, {"size", e.size},
          {"mtime", e.mtime}, {"mode", e.mode}, {"target", textOrNull(e.target)}};
}

base::Error invalid(std::string message) { return base::Error::local(BROWSE_INVALID_ARGUMENT, std::move(message)); }

// Up to `limit` bytes of a file, never through a link.
std::optional<std::string> readAtMost(const fs::path& file, std::size_t limit) {
  auto opened = base::NativeFile::openForReading(file, /*followLinks=*/false);
  if (!opened) return std::nullopt;
  std::string out(limit, '\0');
  std::size_t filled = 0;
  // readSome may return fewer bytes than asked, so this loops. An error or a zero-byte read ends
  // the loop and keeps what was filled, so a read error partway gives a shorter string, not
  // nullopt.
  while (filled < limit) {
    auto n = opened->readSome(std::span(out.data() + filled, limit - filled));
    if (!n || *n == 0) break;
    filled += *n;
  }
  out.resize(filled);
  return out;
}

}  // namespace

// An empty text selects Name; any other unknown text gives nullopt.
std::optional<SortColumn> parseSortColumn(std::string_view text) {
  if (text.empty() || text == "name") return SortColumn::Name;
  if (text == "size") return SortColumn::Size;
  if (text == "mtime") return SortColumn::Modified;
  return std::nullopt;
}

json BrowsePage::toJson() const {
  json list = json::array();
  for (const auto& e : entries) list.push_back(entryJson(e));
  return {{"snapshotId", snapshotId}, {"path", path},     {"pattern", textOrNull(pattern)},
          {"type", entryTypeName(type)}, {"total", total}, {"folders", folders},
          {"offset", offset},          {"truncated", truncated}, {"entries", std::move(list)}};
}

json DiffPage::toJson() const {
  json list = json::array();
  for (const auto& item : items) {
    json j = entryJson(item.entry);
    j["change"] = changeName(item.change);
    // A missing previous size becomes null rather than zero.
    j["previousSize"] = item.previousSize ? json(*item.previousSize) : json(nullptr);
    j["previousMtime"] = textOrNull(item.previousMtime);
    list.push_back(std::move(j));
  }
  return {{"from", fromId},
          {"to", toId},
          {"path", path},
          {"summary",
           {{"added", summary.added},
            {"removed", summary.removed},
            {"changed", summary.changed},
            {"addedBytes", summary.addedBytes},
            {"removedBytes", summary.removedBytes},
            {"changedBytes", summary.changedBytes}}},
          {"total", total},
          {"offset", offset},
          {"truncated", truncated},
          {"changes", std::move(list)}};
}

json FilePreview::toJson() const {
  return {{"snapshotId", snapshotId}, {"path", path}, {"name", name},        {"size", size},
          {"mtime", mtime},           {"text", text}, {"encoding", encoding}};
}

// A folder's listing or a search's matches (with their sort keys and the
// orders asked for so far), or a comparison.
struct SnapshotBrowser::Kept {
  std::string snapshotId, path, pattern;
  EntryType type = EntryType::Folder;
  bool truncated = false;
  std::vector<SnapshotEntry> entries;
  // One key per entry, in the same order as entries; order() indexes both with the same number.
  std::vector<NameKey> keys;
  std::uint64_t folders = 0;
  // Set only for a comparison; such a record has no entries or keys.
  std::optional<DiffResult> diff;

  mutable std::mutex orderMutex;
  // Cached index orders keyed by the slot computed in order(); mutable so that order() can fill it
  // while the record is shared as const.
  mutable std::map<int, std::shared_ptr<const std::vector<std::uint32_t>>> orders;

  // Must run before the record is shared, because order() reads keys by entry index; list and find
  // call it after filling entries.
  void prepare() {
    keys.reserve(entries.size());
    for (const auto& e : entries) keys.emplace_back(e.name);
    folders = static_cast<std::uint64_t>(
        std::count_if(entries.begin(), entries.end(), [](const auto& e) { return e.type == EntryType::Folder; }));
  }

  // Indexes of the entries in the order asked for: folders first, then by
  // the column (ties by name), descending within each group when asked.
  std::shared_ptr<const std::vector<std::uint32_t>> order(SortColumn column, bool descending) const {
    // Name, Size and Modified are 0, 1 and 2, so the slots run from 0 to 5; for example, size
    // descending is 1 * 2 + 1 = 3.
    const int slot = static_cast<int>(column) * 2 + (descending ? 1 : 0);
    {
      // The lock covers only the cache, and the sort below runs without it. Two threads may sort
      // the same slot at once; emplace then keeps the first vector stored, and both results hold
      // the same order.
      std::lock_guard held(orderMutex);
      if (auto it = orders.find(slot); it != orders.end()) return it->second;
    }
    std::vector<std::uint32_t> index(entries.size());
    std::iota(index.begin(), index.end(), 0U);
    // The same order as compareNames, but reusing the prepared keys instead of building two
    // NameKeys for each comparison.
    const auto byName = [&](std::uint32_t a, std::uint32_t b) {
      const int order = keys[a].compare(keys[b]);
      return order != 0 ? order < 0 : entries[a].name < entries[b].name;
    };
    std::stable_sort(index.begin(), index.end(), [&](std::uint32_t a, std::uint32_t b) {
      const bool folderA = entries[a].type == EntryType::Folder, folderB = entries[b].type == EntryType::Folder;
      // Folders come before everything else in both directions, because this check runs before
      // descending swaps the sides.
      if (folderA != folderB) return folderA;
      // For a descending order the two sides are swapped. For example, with sizes 5 at a and 9 at
      // b, the comparison becomes 9 < 5, which is false, so the larger entry comes first.
      const SnapshotEntry& x = descending ? entries[b] : entries[a];
      const SnapshotEntry& y = descending ? entries[a] : entries[b];
      const std::uint32_t ix = descending ? b : a, iy = descending ? a : b;
      switch (column) {
        case SortColumn::Size:
          if (x.size != y.size) return x.size < y.size;
          break;
        case SortColumn::Modified:
          if (x.mtime != y.mtime) return x.mtime < y.mtime;
          break;
        case SortColumn::Name:
          return byName(ix, iy);
      }
      // Reached only for equal sizes or times; the unswapped indexes keep those ties ascending by
      // name even in a descending order.
      return byName(a, b);  // equal figures: by name, ascending
    });
    // Returned as a shared pointer, so a page being cut keeps its order without holding the lock.
    auto shared = std::make_shared<const std::vector<std::uint32_t>>(std::move(index));
    std::lock_guard held(orderMutex);
    orders.emplace(slot, shared);
    return shared;
  }
};

// The vault is held by reference and must outlive the browser.
SnapshotBrowser::SnapshotBrowser(vault::RepoState& vault, std::shared_ptr<const kopia::KopiaExecutor> executor)
    : vault_(vault), executor_(std::move(executor)) {}

// Reads the configuration path and a fresh copy of the password on each call. The password is
// moved into the caller's buffer and RepoAccess points at it, so that buffer must outlive every
// use of the returned value. This runs before any lookup, so a locked vault fails even for kept
// results.
base::Result<RepoAccess> SnapshotBrowser::access(base::SecretBytes& password) const {
  const auto configFile = vault_.configFile();
  auto cloned = vault_.cloneRepoPassword();
  if (!configFile || configFile->empty() || !cloned || cloned->empty()) {
    return base::fail(base::Error::local(BROWSE_REPO_LOCKED, "the vault is locked or holds no repository"));
  }
  password = std::move(*cloned);
  return RepoAccess{.configFile = *configFile, .password = &password};
}

// A linear scan over at most KEPT_RESULTS items; a hit is spliced to the front, so the least
// recently used item is dropped first.
std::shared_ptr<const SnapshotBrowser::Kept> SnapshotBrowser::lookup(const std::string& key) {
  std::lock_guard held(mutex_);
  for (auto it = kept_.begin(); it != kept_.end(); ++it) {
    if (it->first != key) continue;
    kept_.splice(kept_.begin(), kept_, it);
    return kept_.front().second;
  }
  return nullptr;
}

void SnapshotBrowser::keep(const std::string& key, std::shared_ptr<const Kept> value) {
  std::lock_guard held(mutex_);
  // Two threads that both missed the same key may each store a result; the older one is removed so
  // each key appears once.
  std::erase_if(kept_, [&](const auto& item) { return item.first == key; });
  kept_.emplace_front(key, std::move(value));
  while (kept_.size() > KEPT_RESULTS) kept_.pop_back();
}

void SnapshotBrowser::forget() {
  std::lock_guard held(mutex_);
  kept_.clear();
}

// The offset is clamped to the total, so paging past the end gives an empty page. For example,
// with 250 entries, offset 200 and limit 100 the page holds entries 200 to 249, and offset 400
// becomes 250 with no entries.
base::Result<BrowsePage> SnapshotBrowser::pageOf(const Kept& kept, const PageRequest& page) {
  if (page.limit == 0 || page.limit > PAGE_MAX) return base::fail(invalid("a page holds 1 to 1000 entries"));
  BrowsePage out{.snapshotId = kept.snapshotId, .path = kept.path, .pattern = kept.pattern, .type = kept.type,
                 .total = kept.entries.size(), .folders = kept.folders, .offset = 0, .entries = {},
                 .truncated = kept.truncated};
  out.offset = std::min<std::uint64_t>(page.offset, out.total);
  const std::uint64_t end = std::min<std::uint64_t>(out.total, out.offset + page.limit);
  const auto order = kept.order(page.sort, page.descending);
  out.entries.reserve(end - out.offset);
  for (std::uint64_t i = out.offset; i < end; ++i) out.entries.push_back(kept.entries[(*order)[i]]);
  return out;
}

base::Result<BrowsePage> SnapshotBrowser::list(const std::string& snapshotId, const std::string& path,
                                               const PageRequest& page) {
  base::SecretBytes password;
  auto repo = access(password);
  if (!repo) return base::fail(repo.error());
  if (auto word = snapshotWord(snapshotId, path); !word) return base::fail(word.error());
  // The configuration path leads the key, so results from another repository never match; newlines
  // separate the parts, e.g. "cfg\nls\nk1\ndocs".
  const std::string key = repo->configFile + "\nls\n" + snapshotId + "\n" + path;
  auto kept = lookup(key);
  if (!kept) {
    auto listed = listFolder(*executor_, *repo, snapshotId, path);
    if (!listed) return base::fail(listed.error());
    auto made = std::make_shared<Kept>();
    made->snapshotId = snapshotId;
    made->path = path;
    made->type = listed->type;
    // The engine reported more entries than it returned, so the list is marked as cut.
    made->truncated = listed->total > listed->entries.size();
    made->entries = std::move(listed->entries);
    made->prepare();
    // Stored before the page is cut, so a failing page request still leaves the listing kept for
    // the next call.
    keep(key, made);
    kept = std::move(made);
  }
  return pageOf(*kept, page);
}

base::Result<BrowsePage> SnapshotBrowser::find(const std::string& snapshotId, const std::string& path,
                                               const std::string& pattern, const PageRequest& page) {
  base::SecretBytes password;
  auto repo = access(password);
  if (!repo) return base::fail(repo.error());
  if (auto word = snapshotWord(snapshotId, path); !word) return base::fail(word.error());
  // The pattern is part of the key, so each search in a folder is kept separately.
  const std::string key = repo->configFile + "\nfind\n" + snapshotId + "\n" + path + "\n" + pattern;
  auto kept = lookup(key);
  if (!kept) {
    auto found = findEntries(*executor_, *repo, snapshotId, path, pattern, FIND_LIMIT);
    if (!found) return base::fail(found.error());
    auto made = std::make_shared<Kept>();
    made->snapshotId = snapshotId;
    made->path = path;
    made->pattern = pattern;
    made->truncated = found->truncated;
    made->entries = std::move(found->matches);
    made->prepare();
    keep(key, made);
    kept = std::move(made);
  }
  return pageOf(*kept, page);
}

base::Result<DiffPage> SnapshotBrowser::diff(const std::string& fromId, const std::string& toId,
                                             const std::string& path, std::uint64_t offset, std::uint64_t limit) {
  base::SecretBytes password;
  auto repo = access(password);
  if (!repo) return base::fail(repo.error());
  // The limit is checked after access, so a locked vault is reported before a bad limit.
  if (limit == 0 || limit > PAGE_MAX) return base::fail(invalid("a page holds 1 to 1000 changes"));
  const std::string key = repo->configFile + "\ndiff\n" + fromId + "\n" + toId + "\n" + path;
  auto kept = lookup(key);
  if (!kept) {
    auto compared = diffSnapshots(*executor_, *repo, fromId, toId, path);
    if (!compared) return base::fail(compared.error());
    auto made = std::make_shared<Kept>();
    made->snapshotId = fromId;
    made->path = path;
    // Only the first DIFF_SHOWN_MAX changes are kept, while the summary taken below still comes
    // from the engine's full comparison.
    made->truncated = compared->items.size() > DIFF_SHOWN_MAX;
    if (made->truncated) compared->items.resize(DIFF_SHOWN_MAX);
    made->diff = std::move(*compared);
    keep(key, made);
    kept = std::move(made);
  }
  // Pages are cut straight from the kept items in the engine's order, with no sorting and no
  // pageOf.
  DiffPage out{.fromId = fromId, .toId = toId, .path = path, .summary = kept->diff->summary,
               .total = kept->diff->items.size(), .offset = 0, .items = {}, .truncated = kept->truncated};
  out.offset = std::min<std::uint64_t>(offset, out.total);
  const std::uint64_t end = std::min<std::uint64_t>(out.total, out.offset + limit);
  out.items.assign(kept->diff->items.begin() + static_cast<std::ptrdiff_t>(out.offset),
                   kept->diff->items.begin() + static_cast<std::ptrdiff_t>(end));
  return out;
}

base::Result<FilePreview> SnapshotBrowser::preview(const std::string& snapshotId, const std::string& path) {
  base::SecretBytes password;
  auto repo = access(password);
  if (!repo) return base::fail(repo.error());
  if (auto word = snapshotWord(snapshotId, path); !word) return base::fail(word.error());
  // The empty path is the snapshot root, which is always a folder.
  if (path.empty()) return base::fail(base::Error::local(BROWSE_PREVIEW_NOT_FILE, "the root is a folder"));

  // The entry's record: from a kept listing or search that shows it (the
  // page offers a preview from one), else the engine's.
  std::optional<SnapshotEntry> entry;
  {
    const std::string prefix = repo->configFile + "\n";
    std::lock_guard held(mutex_);
    for (const auto& [key, kept] : kept_) {
      // Only listings and searches of the same repository and snapshot count; once an entry is
      // found, the remaining kept records are skipped, though the inner loop keeps the last match
      // within its record.
      if (entry || !key.starts_with(prefix) || kept->diff || kept->snapshotId != snapshotId) continue;
      for (const auto& e : kept->entries) {
        if (e.path == path) entry = e;
      }
    }
  }
  if (!entry) {
    auto listed = listFolder(*executor_, *repo, snapshotId, path);
    if (!listed) return base::fail(listed.error());
    // Listing a file gives the entry itself, so anything other than one file entry means the path
    // has no preview.
    if (listed->type != EntryType::File || listed->entries.size() != 1) {
      return base::fail(base::Error::local(BROWSE_PREVIEW_NOT_FILE, "only a file has a preview"));
    }
    entry = std::move(listed->entries.front());
  }
  // A kept record may be a folder or a link, so the type is checked again here.
  if (entry->type != EntryType::File) {
    return base::fail(base::Error::local(BROWSE_PREVIEW_NOT_FILE, "only a file has a preview"));
  }
  // Checked against the recorded size before any restore, so a large file costs no engine run.
  if (entry->size > PREVIEW_MAX_BYTES) {
    return base::fail(base::Error::local(BROWSE_PREVIEW_TOO_LARGE, "the file is larger than a preview shows",
                                         {{"size", entry->size}, {"limit", PREVIEW_MAX_BYTES}}));
  }

  // A private copy beside the repository's configuration, gone before returning.
  std::lock_guard one(previewMutex_);
  const fs::path home = fs::path(repo->configFile).parent_path();
  std::error_code ec;
  // Errors are collected in ec and ignored: an unreadable folder simply skips the cleanup.
  for (const auto& old : fs::directory_iterator(home, ec)) {
    if (old.path().filename().string().starts_with(PREVIEW_PREFIX)) fs::remove_all(old.path(), ec);
  }
  auto made = base::createPrivateTempFolder(home, PREVIEW_PREFIX);
  if (!made) return base::fail(base::Error::local(BROWSE_PREVIEW_FAILED, "no private folder for the preview"));
  const fs::path folder = *made;
  const fs::path copy = folder / "dosya";
  auto restored = restoreOneFile(*executor_, *repo, snapshotId, path, copy.string());
  std::optional<std::string> bytes;
  // Reads one byte more than the limit, so a restored copy larger than the recorded size shows up
  // as too long.
  if (restored) bytes = readAtMost(copy, PREVIEW_MAX_BYTES + 1);
  // The folder is removed before any outcome is returned, whether the restore and read succeeded
  // or not.
  fs::remove_all(folder, ec);
  if (!restored) return base::fail(restored.error());
  if (!bytes || bytes->size() > PREVIEW_MAX_BYTES) {
    return base::fail(base::Error::local(BROWSE_PREVIEW_FAILED, "the private copy could not be read"));
  }
  auto decoded = decodeText(*bytes);
  if (!decoded) return base::fail(base::Error::local(BROWSE_PREVIEW_NOT_TEXT, "the file holds no text"));
  // Only the byte count is logged, never the file's name or text.
  log::info(LOG_TARGET, "preview shown", {{"bytes", std::to_string(bytes->size())}});
  return FilePreview{.snapshotId = snapshotId, .path = path, .name = entry->name, .size = entry->size,
                     .mtime = entry->mtime, .text = std::move(decoded->text), .encoding = std::move(decoded->encoding)};
}

}  // namespace zelvora::browse
