/*
 * Formats byte counts in decimal units and keeps the counters behind a progress line that a ticker
 * thread redraws every 200 ms. start() resets the clock and, when there is an output, starts the
 * ticker, which waits on stop_ under mutex_ and draws after each timeout. finish() sets stopping_,
 * wakes and joins the ticker, then draws once more and ends the line. Counters are atomics, and
 * current_ sits behind currentMutex_ because fileDone() and line() run on different threads.
 */
#include "engine/ops/progress.h"

#include <fmt/format.h>

#include <algorithm>

namespace zelvora::engine {

std::string formatSize(std::uint64_t bytes) {
  double value = static_cast<double>(bytes);
  // Example: 12,500,000 bytes gives "12.5 MB"; 999 gives "999 B".
  if (bytes < 1000) return fmt::format("{} B", bytes);
  if (bytes < 1000ull * 1000) return fmt::format("{:.1f} KB", value / 1e3);
  if (bytes < 1000ull * 1000 * 1000) return fmt::format("{:.1f} MB", value / 1e6);
  return fmt::format("{:.1f} GB", value / 1e9);
}

Progress::Progress(std::FILE* out) : out_(out), started_(std::chrono::steady_clock::now()) {}

Progress::~Progress() {
  if (ticker_.joinable()) finish();
}

std::string Progress::line() const {
  std::uint64_t total = total_;
  // Clamped so the percentage stays at or below 100; with a zero total it shows 100%, and the rate
  // uses the unclamped count.
  std::uint64_t done = std::min<std::uint64_t>(done_, total);
  double percent = total == 0 ? 100.0 : 100.0 * static_cast<double>(done) / static_cast<double>(total);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
  auto rate = static_cast<std::uint64_t>(seconds > 0 ? static_cast<double>(done_) / seconds : 0);
  std::string text =
      fmt::format("{} / {} ({:.1f}%) {}/s", formatSize(done), formatSize(total), percent, formatSize(rate));
  if (std::uint64_t files = filesTotal_; files > 0) {
    text += fmt::format(" | {}/{} {}", std::min<std::uint64_t>(filesDone_, files), files, itemWord_);
    std::lock_guard guard(currentMutex_);
    if (!current_.empty()) text += " | " + current_;
  }
  return text;
}

void Progress::fileDone(std::string_view name) {
  filesDone_ += 1;
  std::string shown(name);
  // One redraw stays one line whatever the name holds.
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  std::lock_guard guard(currentMutex_);
  current_ = std::move(shown);
}

void Progress::draw() {
  if (out_ == nullptr) return;
  std::string text = line();
  std::size_t width = text.size();
  // Trailing spaces erase what a longer previous line left behind: 40 wide, then 37, adds 3.
  if (width < lastWidth_) text.append(lastWidth_ - width, ' ');
  lastWidth_ = width;
  std::fputs(("\r" + text).c_str(), out_);
  std::fflush(out_);
}

void Progress::start() {
  started_ = std::chrono::steady_clock::now();
  if (out_ == nullptr) return;
  ticker_ = std::thread([this] {
    // wait_for returns false on each timeout (draw) and true once finish() sets stopping_.
    std::unique_lock guard(mutex_);
    while (!stop_.wait_for(guard, std::chrono::milliseconds(200), [this] { return stopping_; })) draw();
  });
}

void Progress::finish() {
  {
    std::lock_guard guard(mutex_);
    stopping_ = true;
  }
  stop_.notify_all();
  if (ticker_.joinable()) ticker_.join();
  if (out_ == nullptr) return;
  draw();
  std::fputs("\n", out_);
  std::fflush(out_);
}

}  // namespace zelvora::engine
