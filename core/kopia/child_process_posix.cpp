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

#include "core/kopia/child_process.h"

extern char** environ;

namespace zelvora::kopia {
namespace {

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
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

std::expected<void, SpawnFailure> makePipe(Pipe& p) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    return std::unexpected(SpawnFailure{osText(errno)});
  }
  *p.read.target() = fds[0];
  *p.write.target() = fds[1];
  return {};
}

// The child's environment: inherited entries not overridden, then `env`, then
// the secret entries. Plain entries live in `plain`; secret ones in locked
// memory that is wiped when `secrets` is dropped.
struct EnvBlock {
  std::vector<std::string> plain;
  std::vector<base::SecretBytes> secrets;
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
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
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
    const std::string_view value =
        entry.value != nullptr ? base::revealText(*entry.value) : std::string_view{};
    base::SecretBytes buffer(entry.name.size() + 1 + value.size() + 1);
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
    block.pointers.push_back(reinterpret_cast<char*>(const_cast<std::uint8_t*>(base::reveal(s).data())));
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

}  // namespace

std::expected<ChildExit, SpawnFailure> runChild(const ChildSpec& spec, const OutputHandler& onOutput) {
  Pipe out;
  Pipe err;
  if (auto r = makePipe(out); !r) {
    return std::unexpected(r.error());
  }
  if (auto r = makePipe(err); !r) {
    return std::unexpected(r.error());
  }

  SpawnSetup setup;
  ::posix_spawn_file_actions_addopen(&setup.actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_adddup2(&setup.actions_, out.write.get(), STDOUT_FILENO);
  ::posix_spawn_file_actions_adddup2(&setup.actions_, err.write.get(), STDERR_FILENO);
  // The child starts with no blocked signals and default dispositions for the
  // ones a host process commonly changes, whatever the calling thread had.
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGCHLD, SIGQUIT}) {
    sigaddset(&defaults, sig);
  }
  ::posix_spawnattr_setsigmask(&setup.attr_, &none);
  ::posix_spawnattr_setsigdefault(&setup.attr_, &defaults);
  ::posix_spawnattr_setflags(&setup.attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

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

  std::array<char, 64 * 1024> buffer{};
  std::array<pollfd, 2> fds{pollfd{out.read.get(), POLLIN, 0}, pollfd{err.read.get(), POLLIN, 0}};
  const std::array<OutputStream, 2> streams{OutputStream::Stdout, OutputStream::Stderr};
  int open = 2;
  while (open > 0) {
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      break;  // cannot happen with valid descriptors; fall through to reaping
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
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
  }

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      return ChildExit{std::nullopt};
    }
  }
  if (WIFEXITED(status)) {
    return ChildExit{WEXITSTATUS(status)};
  }
  return ChildExit{std::nullopt};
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

}  // namespace zelvora::kopia
