// Runs the real engine program (ZELVORA_BIN_DIR/kopia) for tests, with an
// argument vector and extra environment, capturing both output streams.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace zelvora::engine::testing {

struct Finished {
  int exitCode = -1;  // -1 when ended by a signal
  int signal = 0;
  std::string out;
  std::string err;
};

std::filesystem::path enginePath();

// A started engine process; wait() collects it.
class Running {
 public:
  Running(const std::vector<std::string>& args, const std::map<std::string, std::string>& env);
  ~Running();
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;

  [[nodiscard]] pid_t pid() const { return pid_; }
  // Blocks until standard error has produced at least `bytes` bytes or closed.
  std::string waitForStderr(std::size_t bytes);
  void kill(int signal);
  Finished wait();

 private:
  pid_t pid_ = -1;
  int outFd_ = -1;
  int errFd_ = -1;
  std::string errSoFar_;
  bool waited_ = false;
};

Finished runEngine(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {});

}  // namespace zelvora::engine::testing
