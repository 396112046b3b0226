/*
 * Starts the engine program as a child process with its standard output and error on pipes, then
 * reads both until they close and reaps the child. A Running object owns the child and both read
 * ends. Text read by waitForStderr is kept and placed at the front of the error text that wait()
 * returns. The destructor kills and reaps any child that wait() has not collected, and runEngine
 * does start and wait in one call.
 */
#include "engine/tests/engine_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace zelvora::engine::testing {

std::filesystem::path enginePath() {
  const char* dir = std::getenv("ZELVORA_BIN_DIR");
  if (dir == nullptr) throw std::runtime_error("ZELVORA_BIN_DIR is not set");
  return std::filesystem::path(dir) / "kopia";
}

Running::Running(const std::vector<std::string>& args, const std::map<std::string, std::string>& env) {
  int out[2], err[2];
  // O_CLOEXEC keeps the pipe ends out of the child except for the copies dup2 places on
  // descriptors 1 and 2.
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);

  std::string program = enginePath().string();
  std::vector<std::string> argvText = {program};
  argvText.insert(argvText.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argvText) argv.push_back(a.data());
  argv.push_back(nullptr);

  // The parent's environment without KOPIA_PASSWORD, then the test's entries.
  std::vector<std::string> envText;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    // The child never inherits KOPIA_PASSWORD from the parent, so a test only supplies one through
    // env.
    if (entry.starts_with("KOPIA_PASSWORD=")) continue;
    std::string name = entry.substr(0, entry.find('='));
    // Parent entries whose name the test sets are skipped, so each name appears once, with the
    // test's value.
    if (!env.contains(name)) envText.push_back(entry);
  }
  for (const auto& [name, value] : env) envText.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);

  int rc = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  // Closing the parent's write ends lets reads reach end-of-file once the child exits; without
  // this, wait() would block forever.
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  outFd_ = out[0];
  errFd_ = err[0];
  if (rc != 0) throw std::runtime_error(std::string("cannot start the engine: ") + std::strerror(rc));
}

Running::~Running() {
  if (!waited_) {
    // A test that ends early leaves no running engine or unreaped child.
    kill(SIGKILL);
    wait();
  }
}

std::string Running::waitForStderr(std::size_t bytes) {
  char buffer[4096];
  while (errSoFar_.size() < bytes && errFd_ >= 0) {
    ssize_t n = ::read(errFd_, buffer, sizeof buffer);
    // End-of-file or a read error stops early, so the result can be shorter than bytes.
    if (n <= 0) break;
    errSoFar_.append(buffer, static_cast<std::size_t>(n));
  }
  return errSoFar_;
}

void Running::kill(int signal) {
  if (pid_ > 0) ::kill(pid_, signal);
}

Finished Running::wait() {
  Finished result;
  result.err = errSoFar_;
  pollfd fds[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
  int open = 2;
  char buffer[65536];
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      // A pipe is closed and counted out on end-of-file or error; the loop ends when both are
      // closed.
      if (n <= 0) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
        continue;
      }
      (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
    }
  }
  outFd_ = errFd_ = -1;
  int status = 0;
  ::waitpid(pid_, &status, 0);
  waited_ = true;
  // When a signal ends the child, exitCode keeps its -1 default and only signal is set.
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

Finished runEngine(const std::vector<std::string>& args, const std::map<std::string, std::string>& env) {
  Running running(args, env);
  return running.wait();
}

}  // namespace zelvora::engine::testing
