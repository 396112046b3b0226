#include "engine/ops/restore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

// Kept-both names tried before an entry is given up as failed.
constexpr int MAX_KEPT_BOTH = 1000;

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

std::string errnoText(int err = errno) { return std::strerror(err); }

std::string join(const std::string& dir, const std::string& name) {
  if (name.empty()) return dir;
  return dir == "/" ? "/" + name : dir + "/" + name;
}

// Reads exactly `length` bytes at `offset`; false on an error or a short file.
bool readFully(int fd, std::uint8_t* out, std::size_t length, std::uint64_t offset) {
  std::size_t done = 0;
  while (done < length) {
    ssize_t n = ::pread(fd, out + done, length - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Where a file or link goes: its own name in `dir`, or a kept-both name.
struct Placement {
  std::string dir;
  std::string name;
  std::string path;      // the place currently aimed at
  int keptBoth = 0;      // which kept-both name `path` is (0: the entry's own)
  bool replace = false;  // Overwrite chose to replace what is at `path`
};

enum class Found { Free, Same, Taken, Error };

struct FileJob {
  TreeEntry entry;
  Placement place;
  std::string tempPath;
  std::vector<std::uint64_t> offsets;  // of each chunk in the file
  bool write = false;                  // decided: the file is written
  std::mutex mutex;
  int fd = -1;
  bool failed = false;
  std::atomic<std::size_t> remaining{0};

  [[nodiscard]] std::size_t chunkLength(std::size_t i) const {
    return static_cast<std::size_t>((i + 1 < offsets.size() ? offsets[i + 1] : entry.size) - offsets[i]);
  }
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
  Restore(const Repository& repo, const RestoreOptions& options)
      : repo_(repo), options_(options), progress_(options.progressOut) {}

  Result<RestoreSummary> run(const std::vector<RestoreItem>& items) {
    for (const auto& item : items) {
      std::string destination = item.destination.lexically_normal().string();
      if (destination.size() > 1 && destination.back() == '/') destination.pop_back();
      const fs::path parent = fs::path(destination).parent_path();
      std::error_code ec;
      fs::create_directories(parent, ec);
      if (ec) return fail(RESTORE_ERROR, "cannot create " + parent.string() + ": " + ec.message());
      const std::string name = destination == "/" ? "" : fs::path(destination).filename().string();
      if (base_.empty()) base_ = item.entry.type == EntryType::Directory ? destination : parent.string();
      place(item.entry, parent.string(), name);
    }

    // Files: first where each goes (comparing what is already there), then
    // the chunks of those to write, shared by the workers.
    std::uint64_t total = 0;
    for (const auto& job : jobs_) total += job->entry.size;
    progress_.setTotal(total);
    progress_.setFileTotal(jobs_.size());
    progress_.start();
    std::atomic<std::size_t> nextJob{0};
    runParallel(std::max(1u, options_.workers), [&] {
      for (std::size_t i = nextJob++; i < jobs_.size(); i = nextJob++) decide(*jobs_[i]);
    });
    for (auto& job : jobs_) {
      if (!job->write) continue;
      job->remaining = job->entry.content.size();
      for (std::size_t i = 0; i < job->entry.content.size(); ++i) tasks_.push_back({job.get(), i});
    }
    // Empty files have no chunk to trigger their completion.
    for (auto& job : jobs_) {
      if (job->write && job->entry.content.empty()) complete(*job);
    }
    runParallel(std::max(1u, options_.workers), [this] { workerLoop(); });
    progress_.finish();

    // Folders last and deepest first, so writing into them does not change
    // their times again and a read-only folder is filled before it closes.
    for (auto it = dirs_.rbegin(); it != dirs_.rend(); ++it) {
      if (::chmod(it->path.c_str(), it->mode) != 0)
        error(it->path, RESTORE_ERROR, "cannot set the mode of " + it->path + ": " + errnoText());
      timespec times[2] = {fromNs(it->mtimeNs), fromNs(it->mtimeNs)};
      if (::utimensat(AT_FDCWD, it->path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
        error(it->path, RESTORE_ERROR, "cannot set the time of " + it->path + ": " + errnoText());
    }
    summary_.dirs = dirs_.size();
    // Workers finish in any order; the report does not.
    std::sort(summary_.overwritten.begin(), summary_.overwritten.end());
    std::sort(summary_.skipped.begin(), summary_.skipped.end());
    std::sort(summary_.renamed.begin(), summary_.renamed.end(),
              [](const RestoredAs& a, const RestoredAs& b) { return a.path < b.path; });
    std::stable_sort(summary_.errors.begin(), summary_.errors.end(),
                     [](const RestoreFailure& a, const RestoreFailure& b) { return a.path < b.path; });
    return std::move(summary_);
  }

 private:
  [[nodiscard]] std::string tempName() const {
    return ".zr-" + (options_.tempTag.empty() ? std::string() : options_.tempTag + "-") + randomHex(8);
  }

  void error(const std::string& path, std::string code, std::string text) {
    std::lock_guard guard(summaryMutex_);
    summary_.errors.push_back({path, std::move(code), std::move(text)});
  }

  void place(const TreeEntry& e, const std::string& dir, const std::string& name) {
    switch (e.type) {
      case EntryType::Directory: return placeFolder(e, dir, name);
      case EntryType::Symlink: return placeLink(e, dir, name);
      case EntryType::File: return planFile(e, dir, name);
    }
  }

  // A folder is created, or restored into when one is there already.
  void placeFolder(const TreeEntry& e, const std::string& dir, const std::string& name) {
    const std::string own = join(dir, name);
    std::string path = own;
    for (int keptBoth = 0;;) {
      struct stat st {};
      if (::lstat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
          ::chmod(path.c_str(), (st.st_mode & 07777) | 0700);
          break;
        }
        // A file, a link or something else holds the place.
        if (keptBoth == 0 && options_.onConflict == OnConflict::Skip) return skipped(own);
        if (keptBoth == 0 && options_.onConflict == OnConflict::Overwrite) {
          if (::unlink(path.c_str()) != 0 || ::mkdir(path.c_str(), 0700) != 0)
            return error(own, RESTORE_ERROR, "cannot replace " + path + " with a folder: " + errnoText());
          overwritten(own);
          break;
        }
        if (++keptBoth > MAX_KEPT_BOTH) return error(own, RESTORE_ERROR, "no free name left beside " + own);
        path = join(dir, keptBothName(name, keptBoth, true));
        continue;
      }
      if (errno != ENOENT) return error(own, RESTORE_ERROR, "cannot read " + path + ": " + errnoText());
      if (::mkdir(path.c_str(), 0700) == 0) break;
      // EEXIST: made meanwhile; look again.
      if (errno != EEXIST) return error(own, RESTORE_ERROR, "cannot create folder " + path + ": " + errnoText());
    }
    if (path != own) renamed(own, path);
    dirs_.push_back({path, e.mode, e.mtimeNs});
    auto tree = repo_.readTree(e.subtree);
    if (!tree) return error(path, tree.error().code, path + ": " + tree.error().message);
    for (const TreeEntry& child : tree->entries) place(child, path, child.name);
  }

  void placeLink(const TreeEntry& e, const std::string& dir, const std::string& name) {
    Placement p{dir, name, join(dir, name), 0, false};
    if (!choose(e, p, nullptr)) return;
    const std::string temp = join(dir, tempName());
    if (::symlink(e.target.c_str(), temp.c_str()) != 0)
      return error(p.path, RESTORE_ERROR, "cannot create link " + p.path + ": " + errnoText());
    timespec times[2] = {fromNs(e.mtimeNs), fromNs(e.mtimeNs)};
    ::utimensat(AT_FDCWD, temp.c_str(), times, AT_SYMLINK_NOFOLLOW);
    if (!putInPlace(temp, p)) return;
    std::lock_guard guard(summaryMutex_);
    summary_.symlinks += 1;
  }

  void planFile(const TreeEntry& e, const std::string& dir, const std::string& name) {
    auto job = std::make_unique<FileJob>();
    job->entry = e;
    job->place = {dir, name, join(dir, name), 0, false};
    std::uint64_t offset = 0;
    for (const auto& id : e.content) {
      auto where = repo_.index().find(id);
      if (!where)
        return error(job->place.path, CORRUPT,
                     job->place.path + ": blob " + idHex(id) + " is missing from the repository index");
      job->offsets.push_back(offset);
      offset += where->rawLength;
    }
    if (offset != e.size)
      return error(job->place.path, CORRUPT, job->place.path + ": its blobs do not add up to its recorded size");
    jobs_.push_back(std::move(job));
  }

  // What is at p.path: nothing, the entry itself, or something else.
  Found inspect(const TreeEntry& e, const Placement& p, const FileJob* job) {
    struct stat st {};
    if (::lstat(p.path.c_str(), &st) != 0) return errno == ENOENT ? Found::Free : Found::Error;
    if (e.type == EntryType::Symlink) {
      if (!S_ISLNK(st.st_mode)) return Found::Taken;
      std::string target(static_cast<std::size_t>(st.st_size) + 1, '\0');
      ssize_t n = ::readlink(p.path.c_str(), target.data(), target.size());
      return n >= 0 && static_cast<std::size_t>(n) == e.target.size() && target.compare(0, e.target.size(), e.target) == 0
                 ? Found::Same
                 : Found::Taken;
    }
    if (!S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) != e.size) return Found::Taken;
    return holdsContent(p.path, *job) ? Found::Same : Found::Taken;
  }

  // True when the file at `path` hashes, chunk by chunk, to the entry's ids.
  bool holdsContent(const std::string& path, const FileJob& job) const {
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    Bytes buffer;
    bool same = true;
    for (std::size_t i = 0; same && i < job.entry.content.size(); ++i) {
      buffer.resize(job.chunkLength(i));
      same = readFully(fd, buffer.data(), buffer.size(), job.offsets[i]) &&
             repo_.contentId(buffer) == job.entry.content[i];
    }
    ::close(fd);
    return same;
  }

  // Settles p.path by the conflict choice: true when the entry is to be
  // written there; false when it is already there, skipped or failed (each
  // recorded).
  bool choose(const TreeEntry& e, Placement& p, const FileJob* job) {
    for (;;) {
      switch (inspect(e, p, job)) {
        case Found::Free:
          return true;
        case Found::Same:
          giveTimes(e, p.path);
          unchanged(e);
          if (p.keptBoth > 0) renamed(join(p.dir, p.name), p.path);
          return false;
        case Found::Error: {
          const int err = errno;  // from inspect()'s lstat
          error(p.path, RESTORE_ERROR, "cannot read " + p.path + ": " + errnoText(err));
          return false;
        }
        case Found::Taken:
          if (p.keptBoth == 0 && options_.onConflict == OnConflict::Skip) {
            skipped(p.path);
            return false;
          }
          if (p.keptBoth == 0 && options_.onConflict == OnConflict::Overwrite) {
            p.replace = true;
            return true;
          }
          if (!nextKeptBoth(p)) return false;
      }
    }
  }

  bool nextKeptBoth(Placement& p) {
    if (p.keptBoth == MAX_KEPT_BOTH) {
      error(join(p.dir, p.name), RESTORE_ERROR, "no free name left beside " + join(p.dir, p.name));
      return false;
    }
    p.path = join(p.dir, keptBothName(p.name, ++p.keptBoth, false));
    return true;
  }

  // Moves a finished temporary to its place, never over anything unless
  // Overwrite chose to replace it. The temporary is gone afterwards.
  bool putInPlace(const std::string& temp, Placement& p) {
    for (;;) {
      int err = p.replace ? replacing(temp, p.path) : renameNoReplace(temp, p.path);
      if (err == 0) break;
      if (err == EEXIST && !p.replace) {
        // Something took the place after it was found free.
        if (p.keptBoth == 0 && options_.onConflict == OnConflict::Skip) {
          ::unlink(temp.c_str());
          skipped(p.path);
          return false;
        }
        if (p.keptBoth == 0 && options_.onConflict == OnConflict::Overwrite) {
          p.replace = true;
          continue;
        }
        if (nextKeptBoth(p)) continue;
        ::unlink(temp.c_str());
        return false;
      }
      ::unlink(temp.c_str());
      error(join(p.dir, p.name), RESTORE_ERROR,
            err == ENOTEMPTY ? "cannot replace " + p.path + ": a folder with files in it is there; it was left as it is"
                             : "cannot put " + p.path + " in place: " + errnoText(err));
      return false;
    }
    if (p.keptBoth > 0) renamed(join(p.dir, p.name), p.path);
    if (p.replace) overwritten(p.path);
    return true;
  }

  // rename() over a file or link; an empty folder in the way goes first.
  static int replacing(const std::string& temp, const std::string& path) {
    if (::rename(temp.c_str(), path.c_str()) == 0) return 0;
    if (errno != EISDIR) return errno;
    if (::rmdir(path.c_str()) != 0) return errno == EEXIST ? ENOTEMPTY : errno;
    return ::rename(temp.c_str(), path.c_str()) == 0 ? 0 : errno;
  }

  // An entry already in place still gets the snapshot's mode and time, as a
  // written one would. Through a descriptor, so a link swapped in meanwhile
  // is not followed.
  void giveTimes(const TreeEntry& e, const std::string& path) {
    timespec times[2] = {fromNs(e.mtimeNs), fromNs(e.mtimeNs)};
    if (e.type == EntryType::Symlink) {
      if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
        error(path, RESTORE_ERROR, "cannot set the time of " + path + ": " + errnoText());
      return;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 || ::fchmod(fd, e.mode) != 0 || ::futimens(fd, times) != 0)
      error(path, RESTORE_ERROR, "cannot set the mode or time of " + path + ": " + errnoText());
    if (fd >= 0) ::close(fd);
  }

  void unchanged(const TreeEntry& e) {
    std::lock_guard guard(summaryMutex_);
    summary_.unchanged += 1;
    if (e.type == EntryType::Symlink) {
      summary_.symlinks += 1;
      return;
    }
    summary_.files += 1;
    summary_.verified += 1;
    summary_.bytes += e.size;
  }

  void skipped(const std::string& path) {
    std::lock_guard guard(summaryMutex_);
    summary_.skipped.push_back(path);
  }

  void overwritten(const std::string& path) {
    std::lock_guard guard(summaryMutex_);
    summary_.overwritten.push_back(path);
  }

  void renamed(const std::string& path, const std::string& restoredAs) {
    std::lock_guard guard(summaryMutex_);
    summary_.renamed.push_back({path, restoredAs});
  }

  void decide(FileJob& job) {
    job.write = choose(job.entry, job.place, &job);
    if (!job.write) {
      progress_.add(job.entry.size);
      progress_.fileDone(shownName(job.place.path));
    } else {
      job.tempPath = join(job.place.dir, tempName());
    }
  }

  void workerLoop() {
    Bytes readBack;
    for (;;) {
      std::size_t next = nextTask_++;
      if (next >= tasks_.size()) return;
      runTask(tasks_[next], readBack);
    }
  }

  void runTask(const ChunkTask& task, Bytes& readBack) {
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
        markFailed(job, data.error().code, job.place.path + ": " + data.error().message);
      } else if (openTemp(job)) {
        writeChunk(job, *data, job.offsets[task.index], readBack);
        progress_.add(data->size());
      }
    }
    if (--job.remaining == 0) complete(job);
  }

  // Caller holds job.mutex. Writes a checked chunk, then reads it back from
  // the file: what the file holds must be what was checked.
  void writeChunk(FileJob& job, const Bytes& data, std::uint64_t offset, Bytes& readBack) {
    std::size_t done = 0;
    while (done < data.size()) {
      ssize_t n = ::pwrite(job.fd, data.data() + done, data.size() - done, static_cast<off_t>(offset + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        return markFailed(job, RESTORE_ERROR, "cannot write " + job.place.path + ": " + errnoText());
      }
      done += static_cast<std::size_t>(n);
    }
    readBack.resize(data.size());
    if (!readFully(job.fd, readBack.data(), readBack.size(), offset) ||
        std::memcmp(readBack.data(), data.data(), data.size()) != 0)
      markFailed(job, VERIFY_FAILED,
                 job.place.path + ": the bytes read back after writing differ from the snapshot; it was not put "
                                  "in place");
  }

  // Caller holds job.mutex.
  bool openTemp(FileJob& job) {
    if (job.failed) return false;
    if (job.fd >= 0) return true;
    job.fd = ::open(job.tempPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (job.fd < 0) {
      markFailed(job, RESTORE_ERROR, "cannot create " + job.tempPath + ": " + errnoText());
      return false;
    }
    faultPoint("restore-temp");
    return true;
  }

  void markFailed(FileJob& job, std::string code, std::string text) {
    if (!job.failed) error(join(job.place.dir, job.place.name), std::move(code), std::move(text));
    job.failed = true;
  }

  // The last chunk of a file is in: check its length, give it its mode and
  // time and move it into place, or drop the temporary if anything failed.
  void complete(FileJob& job) {
    std::lock_guard guard(job.mutex);
    openTemp(job);
    if (!job.failed) {
      struct stat st {};
      if (::fstat(job.fd, &st) != 0 || static_cast<std::uint64_t>(st.st_size) != job.entry.size)
        markFailed(job, VERIFY_FAILED, job.place.path + ": the written file does not have its recorded length");
    }
    if (!job.failed) {
      timespec times[2] = {fromNs(job.entry.mtimeNs), fromNs(job.entry.mtimeNs)};
      if (::fchmod(job.fd, job.entry.mode) != 0 || ::futimens(job.fd, times) != 0)
        markFailed(job, RESTORE_ERROR, "cannot set the mode or time of " + job.place.path + ": " + errnoText());
    }
    if (job.fd >= 0 && ::close(job.fd) != 0)
      markFailed(job, RESTORE_ERROR, "cannot write " + job.place.path + ": " + errnoText());
    job.fd = -1;
    if (job.failed) {
      ::unlink(job.tempPath.c_str());
      return;
    }
    if (!putInPlace(job.tempPath, job.place)) return;
    {
      std::lock_guard summaryGuard(summaryMutex_);
      summary_.files += 1;
      summary_.verified += 1;
      summary_.bytes += job.entry.size;
    }
    progress_.fileDone(shownName(job.place.path));
    faultPoint("mid-restore");
  }

  const Repository& repo_;
  const RestoreOptions& options_;
  // A restored file's path as the progress line names it: below the folder
  // the (first) restored entry goes to.
  [[nodiscard]] std::string shownName(const std::string& path) const {
    return path.size() > base_.size() + 1 && path.compare(0, base_.size(), base_) == 0 ? path.substr(base_.size() + 1)
                                                                                        : path;
  }

  Progress progress_;
  std::string base_;
  std::vector<std::unique_ptr<FileJob>> jobs_;
  std::vector<DirJob> dirs_;
  std::vector<ChunkTask> tasks_;
  std::atomic<std::size_t> nextTask_{0};
  std::mutex summaryMutex_;
  RestoreSummary summary_;
};

}  // namespace

Result<RestoreSummary> restoreEntries(const Repository& repo, const std::vector<RestoreItem>& items,
                                      const RestoreOptions& options) {
  Restore restore(repo, options);
  return restore.run(items);
}

}  // namespace zelvora::engine
