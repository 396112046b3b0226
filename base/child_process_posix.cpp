#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <set>

#include "base/child_process.h"

extern char** environ;

namespace zelvora::base {
namespace {

class Fd {
 public:
  Fd() = default;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  [[nodiscard]] int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  int* target() { return &fd_; }

 private:
  int fd_ = -1;
};

struct Pipe {
  Fd read;
  Fd write;
};

std::string osText(int err) { return std::strerror(err); }

std::expected<void, SpawnFailure> makePipe(Pipe& p, int flags = 0) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | flags) != 0) {
    return std::unexpected(SpawnFailure{osText(errno)});
  }
  *p.read.target() = fds[0];
  *p.write.target() = fds[1];
  return {};
}

// The child's environment: inherited entries not overridden (when the child
// inherits this process's variables), then `env`, then the secret entries.
// Plain entries live in `plain`; secret ones in locked memory that is wiped
// when `secrets` is dropped.
struct EnvBlock {
  std::vector<std::string> plain;
  std::vector<SecretBytes> secrets;
  std::vector<char*> pointers;
};

void buildEnv(const ChildSpec& spec, EnvBlock& block) {
  std::set<std::string, std::less<>> overridden;
  for (const auto& [name, value] : spec.env) {
    overridden.insert(name);
  }
  for (const auto& entry : spec.secretEnv) {
    overridden.insert(entry.name);
  }
  for (char** e = spec.inheritEnvironment ? environ : nullptr; e != nullptr && *e != nullptr; ++e) {
    std::string_view entry(*e);
    const auto eq = entry.find('=');
    const std::string_view name = entry.substr(0, eq);
    if (!overridden.contains(name)) {
      block.plain.emplace_back(entry);
    }
  }
  for (const auto& [name, value] : spec.env) {
    if (!std::ranges::any_of(spec.secretEnv, [&](const SecretEnvEntry& s) { return s.name == name; })) {
      block.plain.push_back(name + "=" + value);
    }
  }
  for (const auto& entry : spec.secretEnv) {
    const std::string_view value = entry.value != nullptr ? revealText(*entry.value) : std::string_view{};
    SecretBytes buffer(entry.name.size() + 1 + value.size() + 1);
    auto out = buffer.writable();
    std::memcpy(out.data(), entry.name.data(), entry.name.size());
    out[entry.name.size()] = '=';
    if (!value.empty()) {
      std::memcpy(out.data() + entry.name.size() + 1, value.data(), value.size());
    }
    // the trailing byte stays 0: the entry's terminator
    block.secrets.push_back(std::move(buffer));
  }
  for (auto& s : block.plain) {
    block.pointers.push_back(s.data());
  }
  for (auto& s : block.secrets) {
    // posix_spawn takes char* const[]; the child only reads the block.
    block.pointers.push_back(reinterpret_cast<char*>(const_cast<std::uint8_t*>(reveal(s).data())));
  }
  block.pointers.push_back(nullptr);
}

class SpawnSetup {
 public:
  SpawnSetup() {
    ::posix_spawn_file_actions_init(&actions_);
    ::posix_spawnattr_init(&attr_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  ~SpawnSetup() {
    ::posix_spawn_file_actions_destroy(&actions_);
    ::posix_spawnattr_destroy(&attr_);
  }
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attr_;
};

// Keeps a cancel callback registered for the length of a run.
class CancelHook {
 public:
  CancelHook(CancelToken* token, int wakeFd) : token_(token) {
    if (token_ != nullptr) {
      id_ = token_->onCancel([wakeFd] {
        const char byte = 1;
        [[maybe_unused]] const auto n = ::write(wakeFd, &byte, 1);  // a full pipe already wakes the loop
      });
    }
  }
  CancelHook(const CancelHook&) = delete;
  CancelHook& operator=(const CancelHook&) = delete;
  ~CancelHook() {
    if (token_ != nullptr) token_->removeCallback(id_);
  }

 private:
  CancelToken* token_;
  CancelToken::CallbackId id_ = 0;
};

// Ends a cancelled child: SIGTERM to its process group, SIGKILL once the grace
// period is over, then the output is no longer waited for.
class Stopper {
 public:
  using Clock = std::chrono::steady_clock;
  Stopper(pid_t pid, std::chrono::milliseconds grace) : pid_(pid), grace_(grace) {}

  void request() {
    if (stage_ == Stage::Running) {
      ::kill(-pid_, SIGTERM);
      stage_ = Stage::Terminated;
      deadline_ = Clock::now() + grace_;
    }
  }
  [[nodiscard]] bool requested() const { return stage_ != Stage::Running; }
  // The poll timeout in milliseconds (-1: none).
  [[nodiscard]] int timeout() const {
    if (stage_ == Stage::Running || stage_ == Stage::GaveUp) return -1;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left + 1, 0, 60'000));
  }
  // Called after each poll; false once reading should stop.
  bool advance() {
    if (stage_ == Stage::Running || stage_ == Stage::GaveUp || Clock::now() < deadline_) return stage_ != Stage::GaveUp;
    if (stage_ == Stage::Terminated) {
      ::kill(-pid_, SIGKILL);
      stage_ = Stage::Killed;
      deadline_ = Clock::now() + grace_;  // for descendants that left the group and keep the pipes
      return true;
    }
    stage_ = Stage::GaveUp;
    return false;
  }

 private:
  enum class Stage { Running, Terminated, Killed, GaveUp };
  pid_t pid_;
  std::chrono::milliseconds grace_;
  Stage stage_ = Stage::Running;
  Clock::time_point deadline_{};
};

}  // namespace

std::expected<ChildExit, SpawnFailure> runChild(const ChildSpec& spec, const OutputHandler& onOutput,
                                                const ChildControl& control) {
  if (control.cancel != nullptr && control.cancel->cancelled()) {
    return ChildExit{std::nullopt, 0, true};  // nothing to start
  }
  Pipe out;
  Pipe err;
  Pipe wake;
  if (auto r = makePipe(out); !r) {
    return std::unexpected(r.error());
  }
  if (auto r = makePipe(err); !r) {
    return std::unexpected(r.error());
  }
  if (auto r = makePipe(wake, O_NONBLOCK); !r) {
    return std::unexpected(r.error());
  }

  SpawnSetup setup;
  ::posix_spawn_file_actions_addopen(&setup.actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_adddup2(&setup.actions_, out.write.get(), STDOUT_FILENO);
  ::posix_spawn_file_actions_adddup2(&setup.actions_, err.write.get(), STDERR_FILENO);
  // The child starts with no blocked signals and default dispositions for the
  // ones a host process commonly changes, whatever the calling thread had, in
  // a process group of its own so that a cancel reaches its children too.
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGCHLD, SIGQUIT}) {
    sigaddset(&defaults, sig);
  }
  ::posix_spawnattr_setsigmask(&setup.attr_, &none);
  ::posix_spawnattr_setsigdefault(&setup.attr_, &defaults);
  ::posix_spawnattr_setpgroup(&setup.attr_, 0);
  ::posix_spawnattr_setflags(&setup.attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

  std::vector<std::string> argStore;
  argStore.reserve(spec.args.size() + 1);
  argStore.push_back(spec.program);
  argStore.insert(argStore.end(), spec.args.begin(), spec.args.end());
  std::vector<char*> argv;
  for (auto& a : argStore) {
    argv.push_back(a.data());
  }
  argv.push_back(nullptr);

  pid_t pid = -1;
  int rc = 0;
  {
    EnvBlock env;
    buildEnv(spec, env);
    rc = ::posix_spawn(&pid, spec.program.c_str(), &setup.actions_, &setup.attr_, argv.data(),
                       env.pointers.data());
  }  // the secret entries are wiped here: the child has its own copy
  out.write.reset();
  err.write.reset();
  if (rc != 0) {
    return std::unexpected(SpawnFailure{osText(rc)});
  }
  if (control.onStarted) {
    control.onStarted(static_cast<int>(pid));
  }

  Stopper stopper(pid, control.terminateGrace);
  {
    CancelHook hook(control.cancel, wake.write.get());
    std::array<char, 64 * 1024> buffer{};
    std::array<pollfd, 3> fds{pollfd{out.read.get(), POLLIN, 0}, pollfd{err.read.get(), POLLIN, 0},
                              pollfd{wake.read.get(), POLLIN, 0}};
    const std::array<OutputStream, 2> streams{OutputStream::Stdout, OutputStream::Stderr};
    int open = 2;
    while (open > 0) {
      const int ready = ::poll(fds.data(), fds.size(), stopper.timeout());
      if (ready < 0 && errno != EINTR) {
        break;  // cannot happen with valid descriptors; fall through to reaping
      }
      if (ready > 0 && fds[2].revents != 0) {
        char drain[64];
        while (::read(fds[2].fd, drain, sizeof drain) > 0) {
        }
        stopper.request();
      }
      for (std::size_t i = 0; ready > 0 && i < streams.size(); ++i) {
        if (fds[i].fd < 0 || fds[i].revents == 0) {
          continue;
        }
        const ssize_t n = ::read(fds[i].fd, buffer.data(), buffer.size());
        if (n > 0) {
          if (onOutput) {
            onOutput(streams[i], std::string_view(buffer.data(), static_cast<std::size_t>(n)));
          }
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
          fds[i].fd = -1;  // closed by the child (the Fd owner closes it)
          --open;
        }
      }
      if (!stopper.advance()) {
        break;
      }
    }
  }  // the cancel callback is gone before the wake pipe closes

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      return ChildExit{std::nullopt, 0, stopper.requested()};
    }
  }
  ChildExit exit{std::nullopt, 0, stopper.requested()};
  if (WIFEXITED(status)) {
    exit.exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    exit.signal = WTERMSIG(status);
  }
  return exit;
}

void ChunkSplitter::feed(std::string_view bytes) {
  for (const char c : bytes) {
    if (c == '\n' && lastWasCr_) {
      lastWasCr_ = false;  // the LF of a CR LF pair: the chunk already ended
      continue;
    }
    lastWasCr_ = (c == '\r');
    if (c == '\n' || c == '\r') {
      onChunk_(pending_);
      pending_.clear();
      continue;
    }
    pending_.push_back(c);
    if (pending_.size() >= MAX_CHUNK) {
      onChunk_(pending_);
      pending_.clear();
    }
  }
}

void ChunkSplitter::finish() {
  if (!pending_.empty()) {
    onChunk_(pending_);
    pending_.clear();
  }
  lastWasCr_ = false;
}

}  // namespace zelvora::base
