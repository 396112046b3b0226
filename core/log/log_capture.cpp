#include "core/log/log_capture.h"

#include <spdlog/sinks/base_sink.h>

#include <condition_variable>
#include <mutex>

namespace zelvora::log {

class LogCapture::Sink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  std::vector<std::string> snapshot() const {
    std::lock_guard lock(linesMutex_);
    return lines_;
  }
  template <typename Pred>
  bool waitUntil(Pred pred, std::chrono::milliseconds limit) const {
    std::unique_lock lock(linesMutex_);
    return changed_.wait_for(lock, limit, [&] { return pred(lines_); });
  }
  void reset() {
    std::lock_guard lock(linesMutex_);
    lines_.clear();
  }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    spdlog::memory_buf_t formatted;
    formatter_->format(msg, formatted);
    std::string line(formatted.data(), formatted.size());
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    {
      std::lock_guard lock(linesMutex_);
      lines_.push_back(std::move(line));
    }
    changed_.notify_all();
  }
  void flush_() override {}

 private:
  mutable std::mutex linesMutex_;
  mutable std::condition_variable changed_;
  std::vector<std::string> lines_;
};

namespace {
std::size_t countWith(const std::vector<std::string>& lines, std::string_view text) {
  std::size_t n = 0;
  for (const auto& line : lines) {
    if (line.find(text) != std::string::npos) ++n;
  }
  return n;
}
}  // namespace

LogCapture::LogCapture(Filter filter) : sink_(std::make_shared<Sink>()) {
  setupLogging(LogSettings{std::move(filter), false}, sink_);
}

LogCapture::~LogCapture() {
  const auto settings = settingsFromEnvironment();
  setupLogging(settings);
}

std::vector<std::string> LogCapture::lines() const { return sink_->snapshot(); }

std::vector<std::string> LogCapture::linesWith(std::string_view text) const {
  std::vector<std::string> out;
  for (auto& line : sink_->snapshot()) {
    if (line.find(text) != std::string::npos) out.push_back(std::move(line));
  }
  return out;
}

bool LogCapture::waitFor(std::string_view text, std::size_t n,
                         std::chrono::milliseconds limit) const {
  return sink_->waitUntil(
      [&](const std::vector<std::string>& lines) { return countWith(lines, text) >= n; }, limit);
}

void LogCapture::clear() { sink_->reset(); }

}  // namespace zelvora::log
