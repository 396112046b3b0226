#include "engine/ops/verify_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>

#include "engine/ops/parallel.h"
#include "engine/ops/progress.h"
#include "engine/ops/snapshot_path.h"

namespace zelvora::engine {
namespace {

struct FileToCheck {
  std::string relative;  // as problems name it
  std::string path;      // on disk
  const TreeEntry* entry;
};

std::string normalPath(const std::filesystem::path& path) {
  std::string root = std::filesystem::absolute(path).lexically_normal().string();
  if (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

std::string below(const std::string& prefix, const std::string& name) {
  return prefix.empty() ? name : prefix + "/" + name;
}

class FolderVerify {
 public:
  FolderVerify(const Repository& repo, std::FILE* out) : repo_(repo), progress_(out) {}

  Result<FolderCheck> run(const std::vector<PlacedEntry>& entries, unsigned workers) {
    for (const auto& placed : entries) {
      if (auto r = planEntry(placed.entry, placed.shown, normalPath(placed.place)); !r) return std::unexpected(r.error());
    }
    std::uint64_t total = 0;
    for (const auto& f : files_) total += f.entry->size;
    report_.files = files_.size();
    progress_.setTotal(total);
    progress_.setFileTotal(files_.size());
    progress_.start();
    runParallel(std::max(1u, workers), [this] {
      for (;;) {
        std::size_t next = next_++;
        if (next >= files_.size()) return;
        check(files_[next]);
      }
    });
    progress_.finish();
    std::sort(report_.problems.begin(), report_.problems.end());
    report_.verified = verified_;
    report_.bytes = progress_.done();
    return report_;
  }

 private:
  void problem(const std::string& relative, const std::string& what) {
    std::lock_guard guard(mutex_);
    report_.problems.push_back(relative + ": " + what);
  }

  // One entry expected at `path`, named `relative` in problems. `e` stays
  // where it is for the whole run (a tree kept here or the caller's list).
  Result<void> planEntry(const TreeEntry& e, const std::string& relative, const std::string& path) {
    struct stat st {};
    const bool present = ::lstat(path.c_str(), &st) == 0;
    if (e.type == EntryType::Directory) {
      if (!present || !S_ISDIR(st.st_mode)) {
        problem(relative.empty() ? "." : relative, "folder missing");
        return {};
      }
      auto tree = repo_.readTree(e.subtree);
      if (!tree) return std::unexpected(tree.error());
      trees_.push_back(std::move(*tree));
      const Tree& kept = trees_.back();
      for (const TreeEntry& child : kept.entries) {
        if (auto r = planEntry(child, below(relative, child.name), path + "/" + child.name); !r) return r;
      }
    } else if (e.type == EntryType::Symlink) {
      report_.symlinks += 1;
      std::string target(e.target.size() + 1, '\0');
      ssize_t n = present && S_ISLNK(st.st_mode) ? ::readlink(path.c_str(), target.data(), target.size()) : -1;
      if (n < 0 || static_cast<std::size_t>(n) != e.target.size() || target.compare(0, e.target.size(), e.target) != 0)
        problem(relative, "link missing or pointing elsewhere");
    } else {
      files_.push_back({relative, path, &e});
    }
    return {};
  }

  void check(const FileToCheck& file) {
    int fd = ::open(file.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
      problem(file.relative, errno == ENOENT ? "missing" : std::string("cannot read: ") + std::strerror(errno));
      progress_.add(file.entry->size);
      return;
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    const Chunker& chunker = repo_.chunker();
    thread_local Bytes buffer;
    buffer.resize(chunker.maxSize() * 2);
    std::size_t start = 0, filled = 0, index = 0;
    std::uint64_t total = 0;
    bool eof = false;
    bool equal = true;
    while (equal) {
      // Cuts need a whole chunk's worth of bytes ahead unless the file ends,
      // as when the file was backed up.
      if (!eof && filled - start < chunker.maxSize()) {
        std::memmove(buffer.data(), buffer.data() + start, filled - start);
        filled -= start;
        start = 0;
        while (!eof && filled < buffer.size()) {
          ssize_t n = ::read(fd, buffer.data() + filled, buffer.size() - filled);
          if (n < 0 && errno == EINTR) continue;
          if (n < 0) {
            problem(file.relative, std::string("cannot read: ") + std::strerror(errno));
            equal = false;
            break;
          }
          if (n == 0) eof = true;
          filled += static_cast<std::size_t>(n);
        }
        if (!equal) break;
      }
      std::size_t left = filled - start;
      if (left == 0) break;
      const std::uint8_t* at = buffer.data() + start;
      std::size_t cut = chunker.nextCut({at, eof ? left : std::min(left, chunker.maxSize())});
      if (index >= file.entry->content.size() || repo_.contentId({at, cut}) != file.entry->content[index]) {
        problem(file.relative, "content differs");
        equal = false;
      }
      ++index;
      total += cut;
      start += cut;
      progress_.add(cut);
    }
    ::close(fd);
    if (equal && (index != file.entry->content.size() || total != file.entry->size)) {
      problem(file.relative, "content differs");
      equal = false;
    }
    if (equal) verified_ += 1;
    progress_.fileDone(file.relative);
  }

  const Repository& repo_;
  Progress progress_;
  std::deque<Tree> trees_;  // entries point into these, or into the caller's PlacedEntry list
  std::vector<FileToCheck> files_;
  std::atomic<std::size_t> next_{0};
  std::atomic<std::uint64_t> verified_{0};
  std::mutex mutex_;
  FolderCheck report_;
};

}  // namespace

Result<FolderCheck> verifyFolder(const Repository& repo, const SnapshotManifest& snapshot,
                                 const std::filesystem::path& folder, unsigned workers, std::FILE* progressOut) {
  return verifyEntries(repo, {{rootEntry(snapshot), folder, ""}}, workers, progressOut);
}

Result<FolderCheck> verifyEntries(const Repository& repo, const std::vector<PlacedEntry>& entries, unsigned workers,
                                  std::FILE* progressOut) {
  return FolderVerify(repo, progressOut).run(entries, workers);
}

}  // namespace zelvora::engine
