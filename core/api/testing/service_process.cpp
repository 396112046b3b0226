#include "core/api/testing/service_process.h"
#include "base/testing/read_file.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>

extern char** environ;

namespace zelvora::api::testing {
namespace {

// Starts `argv` with its standard output and error going to `outputFile`
// when given, else to a pipe whose reading end is returned.
std::pair<pid_t, int> spawn(const std::vector<std::string>& argv, const std::string& outputFile = {}) {
  int fds[2] = {-1, -1};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (outputFile.empty()) {
    if (::pipe2(fds, O_CLOEXEC) != 0) return {-1, -1};
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  if (fds[1] >= 0) ::close(fds[1]);
  if (pid < 0 && fds[0] >= 0) {
    ::close(fds[0]);
    fds[0] = -1;
  }
  return {pid, fds[0]};
}

// Reads what is available within `timeoutMs`; false at end of stream.
bool readSome(int fd, std::string& into, int timeoutMs) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, timeoutMs) <= 0) return true;
  char buffer[4096];
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  if (n <= 0) return false;
  into.append(buffer, static_cast<std::size_t>(n));
  return true;
}

}  // namespace

std::optional<std::filesystem::path> ServiceProcess::program() {
  const char* binDir = std::getenv("ZELVORA_BIN_DIR");
  if (binDir == nullptr) return std::nullopt;
  auto path = std::filesystem::path(binDir) / "zelvora-service";
  if (!std::filesystem::exists(path)) return std::nullopt;
  return path;
}

ServiceProcess::ServiceProcess(std::vector<std::string> extraArgs) {
  const auto binary = program();
  if (!binary) return;
  // A folder of its own (mkdtemp: a fresh name, created only for us).
  std::string pattern = (std::filesystem::temp_directory_path() / "zelvora-api-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return;
  dir_ = pattern;
  database_ = dir_ / "service.sqlite";

  std::vector<std::string> argv = {binary->string(), "serve", "--db", database_.string(), "--listen", "127.0.0.1:0"};
  argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
  const auto logFile = dir_ / "service.log";
  pid_ = spawn(argv, logFile.string()).first;
  if (pid_ < 0) return;

  // Once it listens the service prints the address it really bound (port 0
  // picks a free one) on a line of its own:
  //   service listening url=http://127.0.0.1:43117/v1 db=…
  static constexpr std::string_view LISTENING = "service listening url=";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    output_ = base::testing::readFile(logFile);
    std::istringstream lines(output_);
    for (std::string line; std::getline(lines, line);) {
      if (!line.starts_with(LISTENING) || lines.eof()) continue;  // a line still being written has no end yet
      baseUrl_ = line.substr(LISTENING.size(), line.find(' ', LISTENING.size()) - LISTENING.size());
      return;
    }
    if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {  // it gave up (bad options, port taken)
      pid_ = -1;
      return;
    }
    pollfd none{-1, 0, 0};
    ::poll(&none, 0, 50);
  }
}

ServiceProcess::~ServiceProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  std::error_code ignored;
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
}

std::optional<std::string> ServiceProcess::cli(std::vector<std::string> args) const {
  const auto binary = program();
  if (!binary) return std::nullopt;
  args.insert(args.begin(), binary->string());
  args.push_back("--db");
  args.push_back(database_.string());
  auto [pid, fd] = spawn(args);
  if (pid < 0) return std::nullopt;
  std::string output;
  while (readSome(fd, output, 1000)) {
  }
  ::close(fd);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return output;
}

std::string outputValue(const std::string& output, const std::string& key) {
  std::istringstream lines(output);
  std::string line;
  const std::string prefix = key + ": ";
  while (std::getline(lines, line)) {
    if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
  }
  return "";
}

}  // namespace zelvora::api::testing
