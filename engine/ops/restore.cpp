#include "engine/ops/restore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>

#include "engine/common/fault.h"
#include "engine/common/random.h"
#include "engine/ops/parallel.h"
#include "engine/ops/progress.h"

namespace zelvora::engine {
namespace fs = std::filesystem;
namespace {

timespec fromNs(std::int64_t ns) {
  timespec t{};
  t.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
  t.tv_nsec = static_cast<long>(ns % 1'000'000'000);
  if (t.tv_nsec < 0) {
    t.tv_nsec += 1'000'000'000;
    t.tv_sec -= 1;
  }
  return t;
}

std::string errnoText() { return std::strerror(errno); }

struct FileJob {
  std::string path;
  std::string tempPath;
  TreeEntry entry;
  std::vector<std::uint64_t> offsets;
  std::mutex mutex;
  int fd = -1;
  bool failed = false;
  std::atomic<std::size_t> remaining{0};
};

struct DirJob {
  std::string path;
  std::uint32_t mode;
  std::int64_t mtimeNs;
};

struct ChunkTask {
  FileJob* job;
  std::size_t index;
};

class Restore {
 public:
  Restore(const Repository& repo, const RestoreOptions& options) : repo_(repo), options_(options),
      progress_(options.progressOut) {}

  Result<RestoreSummary> run(const SnapshotManifest& snapshot, const fs::path& target) {
    std::error_code ec;
    fs::create_directories(target, ec);
    if (ec) return fail(RESTORE_ERROR, "cannot create " + target.string() + ": " + ec.message());
    std::string root = fs::absolute(target).lexically_normal().string();
    if (root.size() > 1 && root.back() == '/') root.pop_back();
    auto tree = repo_.readTree(snapshot.root);
    if (!tree) return std::unexpected(tree.error());
    dirs_.push_back({root, snapshot.rootMode, snapshot.rootMtimeNs});
    plan(*tree, root);

    for (auto& job : jobs_) {
      for (std::size_t i = 0; i < job->entry.content.size(); ++i) tasks_.push_back({job.get(), i});
    }
    progress_.setTotal(totalBytes_);
    progress_.start();
    // Empty files have no chunk to trigger their completion.
    for (auto& job : jobs_) {
      if (job->entry.content.empty()) complete(*job);
    }
    runParallel(std::max(1u, options_.workers), [this] { workerLoop(); });
    progress_.finish();
    // Folders last and deepest first, so writing into them does not change
    // their times again and a read-only folder is filled before it closes.
    for (auto it = dirs_.rbegin(); it != dirs_.rend(); ++it) {
      if (::chmod(it->path.c_str(), it->mode) != 0) error("cannot set the mode of " + it->path + ": " + errnoText());
      timespec times[2] = {fromNs(it->mtimeNs), fromNs(it->mtimeNs)};
      if (::utimensat(AT_FDCWD, it->path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
        error("cannot set the time of " + it->path + ": " + errnoText());
    }
    summary_.dirs = dirs_.size();
    summary_.files = filesDone_;
    summary_.bytes = progress_.done();
    return summary_;
  }

 private:
  [[nodiscard]] std::string tempName() const {
    return ".zr-" + (options_.tempTag.empty() ? std::string() : options_.tempTag + "-") + randomHex(8);
  }

  void error(std::string text) {
    std::lock_guard guard(errorMutex_);
    summary_.errors.push_back(std::move(text));
  }

  // Makes sure `path` is a folder we may write into, replacing a file or a
  // symlink that stands in its place.
  bool ensureDirectory(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) {
        ::chmod(path.c_str(), (st.st_mode & 07777) | 0700);
        return true;
      }
      if (::unlink(path.c_str()) != 0) {
        error("cannot replace " + path + " with a folder: " + errnoText());
        return false;
      }
    }
    if (::mkdir(path.c_str(), 0700) != 0) {
      error("cannot create folder " + path + ": " + errnoText());
      return false;
    }
    return true;
  }

  void plan(const Tree& tree, const std::string& dirPath) {
    for (const TreeEntry& e : tree.entries) {
      std::string path = dirPath + "/" + e.name;
      switch (e.type) {
        case EntryType::Directory: {
          if (!ensureDirectory(path)) break;
          dirs_.push_back({path, e.mode, e.mtimeNs});
          auto sub = repo_.readTree(e.subtree);
          if (!sub) {
            error(path + ": " + sub.error().message);
            break;
          }
          plan(*sub, path);
          break;
        }
        case EntryType::Symlink:
          restoreSymlink(e, path);
          break;
        case EntryType::File: {
          auto job = std::make_unique<FileJob>();
          job->path = path;
          job->tempPath = dirPath + "/" + tempName();
          job->entry = e;
          std::uint64_t offset = 0;
          bool known = true;
          for (const auto& id : e.content) {
            auto where = repo_.index().find(id);
            if (!where) {
              error(path + ": blob " + idHex(id) + " is missing from the repository index");
              known = false;
              break;
            }
            job->offsets.push_back(offset);
            offset += where->rawLength;
          }
          if (!known) break;
          if (offset != e.size) {
            error(path + ": its blobs do not add up to its recorded size");
            break;
          }
          job->remaining = e.content.size();
          totalBytes_ += e.size;
          jobs_.push_back(std::move(job));
          break;
        }
      }
    }
  }

  void restoreSymlink(const TreeEntry& e, const std::string& path) {
    std::string temp = path.substr(0, path.find_last_of('/')) + "/" + tempName();
    if (::symlink(e.target.c_str(), temp.c_str()) != 0) return error("cannot create link " + path + ": " + errnoText());
    timespec times[2] = {fromNs(e.mtimeNs), fromNs(e.mtimeNs)};
    ::utimensat(AT_FDCWD, temp.c_str(), times, AT_SYMLINK_NOFOLLOW);
    if (::rename(temp.c_str(), path.c_str()) != 0) {
      error("cannot create link " + path + ": " + errnoText());
      ::unlink(temp.c_str());
      return;
    }
    summary_.symlinks += 1;
  }

  void workerLoop() {
    for (;;) {
      std::size_t next = nextTask_++;
      if (next >= tasks_.size()) return;
      runTask(tasks_[next]);
    }
  }

  void runTask(const ChunkTask& task) {
    FileJob& job = *task.job;
    bool skip;
    {
      std::lock_guard guard(job.mutex);
      skip = job.failed;
    }
    if (!skip) {
      auto data = repo_.readBlob(job.entry.content[task.index]);
      std::lock_guard guard(job.mutex);
      if (!data) {
        markFailed(job, job.path + ": " + data.error().message);
      } else if (openTemp(job)) {
        std::size_t done = 0;
        while (done < data->size()) {
          ssize_t n = ::pwrite(job.fd, data->data() + done, data->size() - done,
                               static_cast<off_t>(job.offsets[task.index] + done));
          if (n < 0) {
            if (errno == EINTR) continue;
            markFailed(job, "cannot write " + job.path + ": " + errnoText());
            break;
          }
          done += static_cast<std::size_t>(n);
        }
        progress_.add(data->size());
      }
    }
    if (--job.remaining == 0) complete(job);
  }

  // Caller holds job.mutex.
  bool openTemp(FileJob& job) {
    if (job.failed) return false;
    if (job.fd >= 0) return true;
    job.fd = ::open(job.tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (job.fd < 0) {
      markFailed(job, "cannot create " + job.tempPath + ": " + errnoText());
      return false;
    }
    faultPoint("restore-temp");
    return true;
  }

  void markFailed(FileJob& job, std::string text) {
    if (!job.failed) error(std::move(text));
    job.failed = true;
  }

  // The last chunk of a file is in: give it its mode and time and move it
  // into place, or drop the temporary if anything failed.
  void complete(FileJob& job) {
    std::lock_guard guard(job.mutex);
    openTemp(job);
    if (!job.failed) {
      timespec times[2] = {fromNs(job.entry.mtimeNs), fromNs(job.entry.mtimeNs)};
      if (::fchmod(job.fd, job.entry.mode) != 0 || ::futimens(job.fd, times) != 0)
        markFailed(job, "cannot set the mode or time of " + job.path + ": " + errnoText());
    }
    if (job.fd >= 0 && ::close(job.fd) != 0) markFailed(job, "cannot write " + job.path + ": " + errnoText());
    job.fd = -1;
    if (!job.failed && ::rename(job.tempPath.c_str(), job.path.c_str()) != 0)
      markFailed(job, "cannot replace " + job.path + ": " + errnoText());
    if (job.failed) {
      ::unlink(job.tempPath.c_str());
      return;
    }
    filesDone_ += 1;
    faultPoint("mid-restore");
  }

  const Repository& repo_;
  const RestoreOptions& options_;
  Progress progress_;
  std::vector<std::unique_ptr<FileJob>> jobs_;
  std::vector<DirJob> dirs_;
  std::vector<ChunkTask> tasks_;
  std::atomic<std::size_t> nextTask_{0};
  std::atomic<std::uint64_t> filesDone_{0};
  std::uint64_t totalBytes_ = 0;
  std::mutex errorMutex_;
  RestoreSummary summary_;
};

}  // namespace

Result<RestoreSummary> restoreSnapshot(const Repository& repo, const SnapshotManifest& snapshot,
                                       const fs::path& target, const RestoreOptions& options) {
  Restore restore(repo, options);
  return restore.run(snapshot, target);
}

}  // namespace zelvora::engine
