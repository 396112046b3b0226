// Progress: the redrawn progress line of long commands,
//   "12.5 MB / 100.0 MB (12.5%) 5.2 MB/s"
// followed, when the command counts files, by " | 3/40 files" (or another
// item word: " | 3/40 objects") and the last file finished, " | Ocak/fatura.pdf" (control characters shown as "?"),
// written with a leading carriage return about five times a second, so a
// terminal shows one line and a reader that splits at "\r" gets one line per
// redraw. finish() draws the last state and ends the line.
//
// Thread safety: add() may be called from any thread; start() and finish()
// from the owning thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace zelvora::engine {

// "12.5 MB": decimal units with one decimal, as kopia prints them.
std::string formatSize(std::uint64_t bytes);

class Progress {
 public:
  // `out` null: progress is counted but not drawn.
  explicit Progress(std::FILE* out);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void setTotal(std::uint64_t bytes) { total_ = bytes; }
  void add(std::uint64_t bytes) { done_ += bytes; }
  // Files to go through, `alreadyDone` of them without work (unchanged since
  // the last snapshot); the line shows file counts once this is set.
  void setFileTotal(std::uint64_t files, std::uint64_t alreadyDone = 0) {
    filesTotal_ = files;
    filesDone_ = alreadyDone;
  }
  // What the counted items are called on the line ("files", "objects");
  // set before start().
  void setItemWord(std::string word) { itemWord_ = std::move(word); }
  // One file is finished; `name` is its path below the command's folder.
  void fileDone(std::string_view name);
  [[nodiscard]] std::uint64_t done() const { return done_; }
  [[nodiscard]] std::string line() const;

  void start();
  void finish();

 private:
  void draw();

  std::FILE* out_;
  std::atomic<std::uint64_t> total_{0};
  std::atomic<std::uint64_t> done_{0};
  std::atomic<std::uint64_t> filesTotal_{0};
  std::atomic<std::uint64_t> filesDone_{0};
  mutable std::mutex currentMutex_;
  std::string current_;
  std::string itemWord_ = "files";
  std::chrono::steady_clock::time_point started_;
  std::mutex mutex_;
  std::condition_variable stop_;
  bool stopping_ = false;
  std::thread ticker_;
  std::size_t lastWidth_ = 0;
};

}  // namespace zelvora::engine
