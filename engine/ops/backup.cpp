/*
 * Backs up a folder in two phases that share one Backup object. First walk, on the calling thread,
 * mirrors the source as a tree of Nodes sorted by name; files whose metadata matches the previous
 * snapshot reuse its content ids, and the rest are listed in files_. Then workerLoop threads claim
 * files through nextFile_, cut them into chunks, and either queue the chunks for other workers or
 * store them inline, each stored id landing in its file's slot. Once the workers stop, storeTree
 * writes the trees bottom-up, then the writer is finished and the manifest written. The first
 * error, kept by setFailed, ends every loop, and then no manifest is written.
 */
#include "engine/ops/backup.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>

#include "engine/common/random.h"
#include "engine/ops/parallel.h"
#include "engine/ops/progress.h"
#include "engine/repo/blob_writer.h"

namespace zelvora::engine {
namespace fs = std::filesystem;
namespace {

// Chunks read but not yet worked on. A few chunks keep every worker busy;
// more only raises the peak memory (the queue's bytes are the largest live
// allocation of a backup).
constexpr std::size_t QUEUE_LIMIT = 16 * 1024 * 1024;

// Whole nanoseconds since the epoch: {tv_sec 2, tv_nsec 500} gives 2'000'000'500.
std::int64_t toNs(const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

// One walked entry. The walk fills entry; workers later fill entry.content under contentMutex.
// skipped marks a folder that could not be listed or a file that could not be opened, and
// storeTree leaves those out.
struct Node {
  TreeEntry entry;
  std::string path;
  std::vector<std::unique_ptr<Node>> children;
  std::mutex contentMutex;
  bool skipped = false;
};

// index is the chunk's position in its file, so chunks finished out of order still land in the
// right slot.
struct ChunkTask {
  Node* file;
  std::size_t index;
  Bytes data;
};

class Backup {
 public:
  // options_ is kept by reference, so the caller's BackupOptions must outlive run().
  Backup(Repository& repo, const BackupOptions& options)
      : repo_(repo), options_(options), writer_(repo, {16 * 1024 * 1024, options.compressionLevel}),
        progress_(options.progressOut) {}

  // Steps run in a fixed order: walk, read every chunk, store trees, finish the writer, write the
  // manifest. Any failure before the last step leaves no snapshot recorded.
  Result<SnapshotManifest> run(const fs::path& source) {
    std::int64_t started = nowNs();
    struct stat st {};
    if (::stat(source.c_str(), &st) != 0)
      return fail(SOURCE_ERROR, "cannot read source " + source.string() + ": " + std::strerror(errno));
    if (!S_ISDIR(st.st_mode)) return fail(SOURCE_ERROR, "source " + source.string() + " is not a folder");

    root_.path = source.string();
    root_.entry.type = EntryType::Directory;
    root_.entry.mode = st.st_mode & 07777;
    root_.entry.mtimeNs = toNs(st.st_mtim);

    // A previous root tree that cannot be read only disables the cache; every file is then read
    // again.
    std::optional<Tree> parentRoot;
    if (auto parent = previousSnapshot(source.string())) {
      if (auto tree = repo_.readTree(parent->root)) parentRoot = std::move(*tree);
    }
    if (auto r = walk(root_, parentRoot ? &*parentRoot : nullptr); !r) return std::unexpected(r.error());

    // Cached files count as done before any reading starts, so progress begins at their byte
    // total.
    progress_.setTotal(totalBytes_);
    progress_.add(cachedBytes_);
    progress_.setFileTotal(summary_.files, cachedFiles_);
    progress_.start();
    // At least one worker runs even when options_.workers is 0.
    runParallel(std::max(1u, options_.workers), [this] { workerLoop(); });
    if (failed_) {
      progress_.finish();
      return std::unexpected(error_);
    }
    // storeTree reads every file's content list, so it must come after the worker loop.
    auto rootId = storeTree(root_);
    progress_.finish();
    if (!rootId) return std::unexpected(rootId.error());
    if (auto r = writer_.finish(); !r) return std::unexpected(r.error());

    SnapshotManifest m;
    m.id = randomHex(16);
    m.host = options_.host;
    m.userName = options_.userName;
    m.path = source.string();
    m.description = options_.description;
    m.tags = options_.tags;
    m.startTime = rfc3339(started);
    m.endTime = rfc3339(nowNs());
    m.root = *rootId;
    m.rootMode = root_.entry.mode;
    m.rootMtimeNs = root_.entry.mtimeNs;
    m.summary = summary_;
    // The walk counts only folders below the source.
    m.summary.dirs += 1;  // the root
    // Skipped files were counted during the walk, when they were stat'ed: 10 counted with 1
    // vanished records 9.
    m.summary.files -= skippedFiles_;
    m.summary.size -= skippedBytes_;
    m.stats = {writer_.newBlobs(), writer_.newBytes(), writer_.storedBytes(), cachedFiles_};
    if (auto r = repo_.writeSnapshot(m); !r) return std::unexpected(r.error());
    return m;
  }

 private:
  // Takes the last listed snapshot with the same path and host. A listing error gives no parent,
  // and the backup then reads every file.
  std::optional<SnapshotManifest> previousSnapshot(const std::string& path) {
    auto all = repo_.listSnapshots();
    if (!all) return std::nullopt;
    for (auto it = all->rbegin(); it != all->rend(); ++it) {
      if (it->path == path && it->host == options_.host) return *it;
    }
    return std::nullopt;
  }

  // A path below the source, as the progress line names it.
  std::string relative(const std::string& path) const {
    // Root "/home/a" and path "/home/a/b/c" give "b/c"; a path no longer than the root comes back
    // unchanged.
    if (root_.path == "/") return path.substr(1);
    return path.size() > root_.path.size() + 1 ? path.substr(root_.path.size() + 1) : path;
  }

  // Readers on several workers warn at once, so pushes to the shared vector are serialized.
  void warn(const std::string& text) {
    std::lock_guard guard(warnMutex_);
    if (options_.warnings != nullptr) options_.warnings->push_back(text);
  }

  // Compares whole paths, not prefixes; walk applies it only to folders.
  bool excluded(const std::string& path) const {
    for (const auto& e : options_.exclude) {
      if (e == fs::path(path)) return true;
    }
    return false;
  }

  // Lists `dir` (already stat'ed) and recurses; `parent` is the same folder's
  // tree in the previous snapshot, when there is one.
  Result<void> walk(Node& dir, const Tree* parent) {
    DIR* handle = ::opendir(dir.path.c_str());
    if (handle == nullptr) {
      // A folder below the source that may not be read is left out and named;
      // the source itself must be readable.
      if (&dir != &root_ && (errno == EACCES || errno == EPERM)) {
        warn("skipped " + dir.path + ": " + std::strerror(errno));
        dir.skipped = true;
        return {};
      }
      return fail(SOURCE_ERROR, "cannot list " + dir.path + ": " + std::strerror(errno));
    }
    // Sorting gives children bytewise name order, which the lower_bound on the previous tree below
    // depends on.
    std::vector<std::string> names;
    while (dirent* d = ::readdir(handle)) {
      std::string_view name = d->d_name;
      if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(handle);
    std::sort(names.begin(), names.end());

    for (const auto& name : names) {
      auto node = std::make_unique<Node>();
      // Avoids "//name" when the source is "/".
      node->path = dir.path == "/" ? "/" + name : dir.path + "/" + name;
      struct stat st {};
      // lstat does not follow links, so a symbolic link is recorded as a link, not as its target.
      if (::lstat(node->path.c_str(), &st) != 0) {
        if (errno == ENOENT) continue;  // vanished since the listing
        return fail(SOURCE_ERROR, "cannot read " + node->path + ": " + std::strerror(errno));
      }
      // Excluded entries leave no trace: no child, no count, no bytes in the total.
      if (options_.excludeRules.matches(relative(node->path), S_ISDIR(st.st_mode))) continue;
      TreeEntry& e = node->entry;
      e.name = name;
      e.mode = st.st_mode & 07777;
      e.mtimeNs = toNs(st.st_mtim);
      e.ctimeNs = toNs(st.st_ctim);
      e.inode = st.st_ino;
      const TreeEntry* previous = nullptr;
      if (parent != nullptr) {
        // Binary search; it relies on the previous tree's entries being sorted by name.
        auto it = std::lower_bound(parent->entries.begin(), parent->entries.end(), name,
                                   [](const TreeEntry& a, const std::string& n) { return a.name < n; });
        if (it != parent->entries.end() && it->name == name) previous = &*it;
      }
      if (S_ISDIR(st.st_mode)) {
        if (excluded(node->path)) continue;
        e.type = EntryType::Directory;
        std::optional<Tree> parentTree;
        // A previous entry of another type gives the subfolder no parent tree.
        if (previous != nullptr && previous->type == EntryType::Directory) {
          if (auto t = repo_.readTree(previous->subtree)) parentTree = std::move(*t);
        }
        if (auto r = walk(*node, parentTree ? &*parentTree : nullptr); !r) return r;
        // An unlistable subfolder is dropped entirely and not counted.
        if (node->skipped) continue;
        summary_.dirs += 1;
      } else if (S_ISREG(st.st_mode)) {
        e.type = EntryType::File;
        // The stat'ed size sets the totals; readFile corrects the entry if the file changes size
        // while it is read.
        e.size = static_cast<std::uint64_t>(st.st_size);
        totalBytes_ += e.size;
        summary_.files += 1;
        summary_.size += e.size;
        summary_.maxTimeNs = std::max(summary_.maxTimeNs, e.mtimeNs);
        if (previous != nullptr && unchanged(*previous, e)) {
          // Cache hit: the content ids are reused and the file is never opened.
          e.content = previous->content;
          cachedBytes_ += e.size;
          cachedFiles_ += 1;
        } else {
          // The pointer stays valid because the Node lives on the heap and only its unique_ptr
          // moves into children.
          files_.push_back(node.get());
        }
      } else if (S_ISLNK(st.st_mode)) {
        e.type = EntryType::Symlink;
        // readlink does not null-terminate; the resize keeps exactly the n bytes returned.
        std::string target(static_cast<std::size_t>(st.st_size) + 1, '\0');
        ssize_t n = ::readlink(node->path.c_str(), target.data(), target.size());
        if (n < 0) return fail(SOURCE_ERROR, "cannot read link " + node->path + ": " + std::strerror(errno));
        target.resize(static_cast<std::size_t>(n));
        e.target = std::move(target);
        summary_.symlinks += 1;
      } else {
        // Sockets, FIFOs and device nodes are left out with a warning.
        warn("skipped " + node->path + ": not a file, folder or symbolic link");
        continue;
      }
      dir.children.push_back(std::move(node));
    }
    return {};
  }

  // Beyond matching metadata, every reused chunk id must still be in the index, or the file is
  // read again. An empty content list passes.
  bool unchanged(const TreeEntry& previous, const TreeEntry& now) const {
    if (previous.type != EntryType::File || previous.size != now.size || previous.mtimeNs != now.mtimeNs ||
        previous.ctimeNs != now.ctimeNs || previous.inode != now.inode)
      return false;
    return std::all_of(previous.content.begin(), previous.content.end(),
                       [this](const ContentId& id) { return repo_.index().contains(id); });
  }

  // Only the first error is kept. notify_all wakes waiting workers so they see failed_ and return.
  void setFailed(EngineError e) {
    std::lock_guard guard(mutex_);
    if (!failed_) {
      failed_ = true;
      error_ = std::move(e);
    }
    ready_.notify_all();
  }

  // Queued chunks come before new files, so queue memory drains first. readers_ == 0 is the exit
  // test: while any reader is active, the queue may still grow.
  void workerLoop() {
    for (;;) {
      std::unique_lock guard(mutex_);
      ready_.wait(guard, [this] { return failed_ || !queue_.empty() || nextFile_ < files_.size() || readers_ == 0; });
      if (failed_) return;
      if (!queue_.empty()) {
        ChunkTask task = std::move(queue_.front());
        queue_.pop_front();
        queuedBytes_ -= task.data.size();
        guard.unlock();
        processChunk(task);
        continue;
      }
      if (nextFile_ < files_.size()) {
        Node* file = files_[nextFile_++];
        ++readers_;
        guard.unlock();
        readFile(*file);
        guard.lock();
        // Idle workers re-check whether the last reader has finished.
        --readers_;
        ready_.notify_all();
        continue;
      }
      return;  // nothing queued, no file left, no reader that could queue more
    }
  }

  void processChunk(ChunkTask& task) {
    ContentId id = repo_.contentId(task.data);
    auto stored = writer_.store(id, BlobType::Data, task.data);
    if (!stored) return setFailed(stored.error());
    {
      std::lock_guard guard(task.file->contentMutex);
      auto& content = task.file->entry.content;
      // Chunks of one file complete out of order, so the list grows to fit whichever index
      // arrives.
      if (content.size() <= task.index) content.resize(task.index + 1);
      content[task.index] = id;
    }
    progress_.add(task.data.size());
  }

  // Hands a chunk to the queue, or processes it here when the queue is full
  // (the reader then does the work it cannot hand off).
  void dispatch(ChunkTask task, bool inlineOnly) {
    // The limit counts bytes: with 15 MiB queued, a 2 MiB chunk does not fit and is processed by
    // the reader itself.
    if (!inlineOnly) {
      std::lock_guard guard(mutex_);
      if (queuedBytes_ + task.data.size() <= QUEUE_LIMIT) {
        queuedBytes_ += task.data.size();
        queue_.push_back(std::move(task));
        ready_.notify_one();
        return;
      }
    }
    processChunk(task);
  }

  void readFile(Node& file) {
    // O_NOATIME fails with EPERM on files the process does not own, so the open is retried without
    // it.
    int fd = ::open(file.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOATIME);
    if (fd < 0 && errno == EPERM) fd = ::open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      // A vanished or unreadable file is skipped and the backup goes on. Its stat'ed size still
      // goes to progress, so the bar reaches its total.
      if (errno == ENOENT || errno == EACCES || errno == EPERM) {
        // Named in a warning and left out of the snapshot; the rest goes on.
        warn("skipped " + file.path + ": " + (errno == ENOENT ? "removed during the backup" : std::strerror(errno)));
        file.skipped = true;
        skippedFiles_ += 1;
        skippedBytes_ += file.entry.size;
        progress_.add(file.entry.size);
        progress_.fileDone(relative(file.path));
        return;
      }
      return setFailed({SOURCE_ERROR, "cannot read " + file.path + ": " + std::strerror(errno)});
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    const Chunker& chunker = repo_.chunker();
    // Leftover bytes moved to the front are fewer than maxSize, so a refill up to twice maxSize
    // always leaves a full window for the next cut.
    std::size_t capacity = chunker.maxSize() * 2;
    // A file of at most minSize is one chunk. Its buffer is one byte over the size: a 100-byte
    // file reads 100 bytes, then a 0-byte read marks eof without growing the buffer.
    bool small = file.entry.size <= chunker.minSize();
    // A large file is read through the worker's own buffer, kept between files.
    thread_local Bytes largeBuffer;
    Bytes smallBuffer;
    Bytes& buffer = small ? smallBuffer : largeBuffer;
    buffer.resize(small ? file.entry.size + 1 : capacity);
    std::size_t start = 0;   // first byte not yet cut into a chunk
    std::size_t filled = 0;  // end of the bytes read
    std::size_t index = 0;
    std::uint64_t total = 0;
    bool eof = false;
    // Stops early once any worker has failed.
    while (!failed_) {
      // Refill once less than a whole chunk is left; the rest moves to the
      // front, so every byte is moved at most once.
      if (!eof && filled - start < chunker.maxSize() && start > 0) {
        std::memmove(buffer.data(), buffer.data() + start, filled - start);
        filled -= start;
        start = 0;
      }
      // Reads only when start is 0 (the first pass or just after the move); otherwise a full
      // window is already buffered.
      while (!eof && filled < buffer.size() && (start == 0)) {
        ssize_t n = ::read(fd, buffer.data() + filled, buffer.size() - filled);
        if (n < 0) {
          if (errno == EINTR) continue;
          int err = errno;
          ::close(fd);
          return setFailed({SOURCE_ERROR, "cannot read " + file.path + ": " + std::strerror(err)});
        }
        // n is 0 here, so the following addition changes nothing.
        if (n == 0) eof = true;
        filled += static_cast<std::size_t>(n);
        // A file that grew past its stat'ed size keeps being read in full.
        if (!eof && filled == buffer.size() && buffer.size() < capacity) buffer.resize(capacity);
      }
      std::size_t left = filled - start;
      // An empty file ends here with no chunks and an empty content list.
      if (left == 0) break;
      const std::uint8_t* at = buffer.data() + start;
      // Before eof the cutter sees at most maxSize bytes; at eof it sees all that remains.
      std::size_t cut = eof ? chunker.nextCut({at, left}) : chunker.nextCut({at, std::min(left, chunker.maxSize())});
      // A copy, because the buffer is reused for the bytes that follow.
      ChunkTask task{&file, index++, copyBytes({at, cut})};
      total += cut;
      start += cut;
      // The only chunk of a file is worked here; chunks of a large file are
      // shared with the other workers.
      dispatch(std::move(task), eof && start == filled && index == 1);
      if (eof && start == filled) break;
    }
    ::close(fd);
    progress_.fileDone(relative(file.path));
    std::lock_guard guard(file.contentMutex);
    // Sets the final chunk count. Chunks still queued write only slots below index.
    file.entry.content.resize(index);
    if (total != file.entry.size) {
      // The file changed size while it was read: record what was read.
      progress_.add(total > file.entry.size ? 0 : file.entry.size - total);
      file.entry.size = total;
    }
  }

  // Post-order: subfolders are stored first so their ids can go into this tree. A folder's size is
  // the sum of its children's sizes. Entries are moved out of the Nodes, so the tree can be stored
  // only once.
  Result<ContentId> storeTree(Node& dir) {
    Tree tree;
    std::uint64_t size = 0;
    for (auto& child : dir.children) {
      if (child->skipped) continue;
      if (child->entry.type == EntryType::Directory) {
        auto id = storeTree(*child);
        if (!id) return id;
        child->entry.subtree = *id;
      }
      size += child->entry.size;
      tree.entries.push_back(std::move(child->entry));
    }
    dir.entry.size = size;
    Bytes encoded = encodeTree(tree);
    ContentId id = repo_.contentId(encoded);
    if (auto r = writer_.store(id, BlobType::Tree, encoded); !r) return std::unexpected(r.error());
    return id;
  }

  Repository& repo_;
  const BackupOptions& options_;
  BlobWriter writer_;
  Progress progress_;
  Node root_;
  // Raw pointers into root_'s tree, claimed in order through nextFile_.
  std::vector<Node*> files_;
  // summary_, totalBytes_, cachedBytes_ and cachedFiles_ are written only by the walk, before any
  // worker starts.
  SnapshotSummary summary_;
  std::uint64_t totalBytes_ = 0;
  std::uint64_t cachedBytes_ = 0;
  std::uint64_t cachedFiles_ = 0;
  std::atomic<std::uint64_t> skippedFiles_{0};  // left out after a warning
  std::atomic<std::uint64_t> skippedBytes_{0};

  std::mutex warnMutex_;
  // Guards queue_, queuedBytes_, nextFile_, readers_ and error_. failed_ is atomic because
  // readFile polls it without the lock.
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<ChunkTask> queue_;
  std::size_t queuedBytes_ = 0;
  std::size_t nextFile_ = 0;
  unsigned readers_ = 0;
  std::atomic<bool> failed_{false};
  EngineError error_;
};

}  // namespace

// A fresh Backup per call; its tree and counters are not reused.
Result<SnapshotManifest> createSnapshot(Repository& repo, const fs::path& source, const BackupOptions& options) {
  Backup backup(repo, options);
  return backup.run(source);
}

}  // namespace zelvora::engine
