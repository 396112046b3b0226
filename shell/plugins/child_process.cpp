/*
 * Starts a program directly with posix_spawn, with stdin on /dev/null and stdout and stderr on two
 * pipes. It reads both pipes with poll until each reaches end of file, handing every chunk to the
 * optional sink, and then reaps the child with waitpid to record its exit code or signal. The Pipe
 * guard closes any still-open ends on every return path.
 */
#include "shell/plugins/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

extern char** environ;

namespace zelvora::shell {

namespace {
struct Pipe {
  int fd[2] = {-1, -1};
  ~Pipe() {
    for (int f : fd)
      if (f >= 0) ::close(f);
  }
  // Setting the end to -1 stops the destructor from closing it a second time.
  void closeEnd(int i) {
    if (fd[i] >= 0) ::close(fd[i]);
    fd[i] = -1;
  }
};
}  // namespace

std::expected<ChildResult, std::string> runChild(const std::filesystem::path& program,
                                                 const std::vector<std::string>& args,
                                                 const OutputSink& sink,
                                                 const std::function<void(int pid)>& onStarted) {
  Pipe out, err;
  // O_CLOEXEC keeps the parent's pipe ends out of the child; the dup2 copies on 1 and 2 do not
  // carry the flag.
  if (::pipe2(out.fd, O_CLOEXEC) != 0 || ::pipe2(err.fd, O_CLOEXEC) != 0) {
    return std::unexpected(std::string("cannot create pipes: ") + std::strerror(errno));
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out.fd[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err.fd[1], 2);

  const auto path = program.string();
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its write ends right after spawning, or read would never see end of file
  // while a writer stays open.
  out.closeEnd(1);
  err.closeEnd(1);
  // posix_spawn returns the error number itself rather than setting errno.
  if (rc != 0) return std::unexpected("cannot start " + path + ": " + std::strerror(rc));
  if (onStarted) onStarted(pid);

  ChildResult result;
  std::array<pollfd, 2> fds{pollfd{out.fd[0], POLLIN, 0}, pollfd{err.fd[0], POLLIN, 0}};
  std::array<char, 16384> buffer{};
  // Counts the streams not yet at end of file; the loop ends when both are retired.
  int open = 2;
  while (open > 0) {
    // A timeout of -1 waits without limit; any poll error other than EINTR stops reading, and the
    // child is still reaped.
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const auto n = ::read(fds[i].fd, buffer.data(), buffer.size());
      if (n > 0) {
        std::string_view chunk(buffer.data(), static_cast<std::size_t>(n));
        (i == 0 ? result.out : result.err).append(chunk);
        if (sink) sink(static_cast<int>(i) + 1, chunk);
      } else if (n == 0 || errno != EINTR) {
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  // Retried on EINTR so an interrupted wait still reaps the child.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // When the child was killed by a signal, code keeps its default of -1.
  if (WIFEXITED(status)) {
    result.code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

}  // namespace zelvora::shell
