#include "core/offsite/testing/s3_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "base/testing/read_file.h"

extern char** environ;

namespace zelvora::offsite::testing {

S3Server::S3Server(std::string accessKey, std::string secretKey, std::vector<std::string> buckets) {
  const char* source = std::getenv("ZELVORA_SOURCE_DIR");
  if (source == nullptr) return;
  const auto script = std::filesystem::path(source) / "scripts" / "s3-server.mjs";
  const auto package = std::filesystem::path(source) / "web" / "node_modules" / "@20minutes" / "s3rver";
  if (!std::filesystem::exists(script) || !std::filesystem::exists(package) || !std::filesystem::exists("/usr/bin/node")) {
    output_ = "node, scripts/s3-server.mjs or its npm package is missing";
    return;
  }
  std::string pattern = (std::filesystem::temp_directory_path() / "zelvora-s3-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return;
  dir_ = pattern;

  std::vector<std::string> argv{"/usr/bin/node", "--openssl-legacy-provider", script.string(),
                                "--dir=" + (dir_ / "objects").string()};
  for (const auto& b : buckets) argv.push_back("--bucket=" + b);
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    if (!entry.starts_with("ZELVORA_S3_")) env.push_back(entry);
  }
  env.push_back("ZELVORA_S3_ACCESS_KEY=" + accessKey);
  env.push_back("ZELVORA_S3_SECRET_KEY=" + secretKey);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const auto out = (dir_ / "server.out").string();
  const auto log = (dir_ / "server.log").string();
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  if (pid_ < 0) return;
  // The script prints {"port": N} on a line once it listens.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    output_ = base::testing::readFile(out);
    if (const auto end = output_.find('\n'); end != std::string::npos) {
      const auto line = nlohmann::json::parse(output_.substr(0, end), nullptr, false);
      if (line.is_object() && line.contains("port") && line["port"].is_number_integer()) port_ = line["port"].get<int>();
      if (port_ == 0) output_ += base::testing::readFile(log);
      return;
    }
    if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      output_ += base::testing::readFile(log);
      return;
    }
    pollfd none{-1, 0, 0};
    ::poll(&none, 0, 50);
  }
}

S3Server::~S3Server() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  std::error_code ignored;
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
}

}  // namespace zelvora::offsite::testing
