// LogCapture: routes every log event into memory for the lifetime of the
// object, so tests can check which lines were written and wait for a line
// that another thread writes. On destruction logging goes back to standard
// output with the environment's settings.
//
// Thread safety: events may arrive from any thread; the query methods may be
// called from any thread.
#pragma once

#include "core/log/log.h"

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zelvora::log {

class LogCapture {
 public:
  // Captures with the given filter (default: info), without colour.
  explicit LogCapture(Filter filter = {});
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // Every captured line, without the line break.
  [[nodiscard]] std::vector<std::string> lines() const;
  // Lines containing `text`.
  [[nodiscard]] std::vector<std::string> linesWith(std::string_view text) const;
  [[nodiscard]] std::size_t count(std::string_view text) const { return linesWith(text).size(); }
  // Waits until at least `n` lines contain `text`; false after `limit` (a guard
  // against a hang, not a timing assertion).
  bool waitFor(std::string_view text, std::size_t n = 1,
               std::chrono::milliseconds limit = std::chrono::seconds{20}) const;
  void clear();

  class Sink;

 private:
  std::shared_ptr<Sink> sink_;
};

}  // namespace zelvora::log
