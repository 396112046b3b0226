#include "core/scheduler/testing/dev_service.h"

#include "core/api/http_client.h"

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace zelvora::scheduler::testing {
namespace {

int freeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  const int port = ntohs(address.sin_port);
  ::close(fd);
  return port;
}

// Runs a program to completion and returns its standard output.
std::expected<std::string, std::string> runProgram(const std::vector<std::string>& argv) {
  std::string command;
  for (const auto& arg : argv) {
    command += '\'';
    for (char c : arg) command += c == '\'' ? std::string("'\\''") : std::string(1, c);
    command += "' ";
  }
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return std::unexpected(std::string("popen failed"));
  std::string out;
  std::array<char, 4096> buffer{};
  while (const auto n = std::fread(buffer.data(), 1, buffer.size(), pipe)) out.append(buffer.data(), n);
  const int status = ::pclose(pipe);
  if (status != 0) return std::unexpected("`" + command + "` failed: " + out);
  return out;
}

}  // namespace

DevService::DevService() {
  const char* binDir = std::getenv("ZELVORA_BIN_DIR");
  const std::filesystem::path program =
      std::filesystem::path(binDir != nullptr ? binDir : "") / "zelvora-service";
  if (binDir == nullptr || !std::filesystem::exists(program)) {
    problem_ = "the development service is not built (" + program.string() + ")";
    return;
  }
  char pattern[] = "/tmp/zelvora-sched-XXXXXX";
  dir_ = ::mkdtemp(pattern);
  const auto db = (dir_ / "service.db").string();
  const auto port = freeLoopbackPort();
  const auto listen = "127.0.0.1:" + std::to_string(port);
  baseUrl_ = "http://" + listen;

  const std::string email = "scheduler@example.com";
  const std::string password = "Sched-Test-Password-1";
  if (auto created = runProgram({program.string(), "account", "create", "--db", db, "--email",
                                 email, "--password", password});
      !created) {
    problem_ = created.error();
    return;
  }

  pid_ = ::fork();
  if (pid_ == 0) {
    // The child's output would interleave with the test's; keep it apart.
    const auto logPath = (dir_ / "service.log").string();
    if (FILE* log = std::freopen(logPath.c_str(), "w", stdout)) ::dup2(::fileno(log), 2);
    ::execl(program.c_str(), program.c_str(), "serve", "--db", db.c_str(), "--listen",
            listen.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }

  // Wait (wall time, bounded) until the service answers a sign-in.
  const nlohmann::json login{{"email", email}, {"password", password}};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    api::HttpRequest request;
    request.method = "POST";
    request.url = baseUrl_ + "/v1/auth/login";
    request.headers = {{"Content-Type", "application/json"}};
    request.body = login.dump();
    request.totalTimeout = std::chrono::seconds(5);
    if (auto response = api::performHttp(request); response && response->status == 200) {
      const auto body = nlohmann::json::parse(response->body, nullptr, false);
      if (body.is_object() && body.contains("access_token")) {
        token_ = body["access_token"].get<std::string>();
        return;
      }
      problem_ = "sign-in reply without access_token: " + response->body;
      return;
    }
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      problem_ = "the development service exited at start";
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  problem_ = "the development service did not answer within 20 s";
}

DevService& DevService::shared() {
  static DevService service;
  return service;
}

DevService::~DevService() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  if (!dir_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
}

std::expected<nlohmann::json, std::string> DevService::call(const std::string& method,
                                                            const std::string& path,
                                                            const nlohmann::json& body) const {
  api::HttpRequest request;
  request.method = method;
  request.url = baseUrl_ + "/v1" + path;
  request.headers = {{"Authorization", "Bearer " + token_}, {"Content-Type", "application/json"}};
  if (!body.is_null()) request.body = body.dump();
  request.totalTimeout = std::chrono::seconds(10);
  auto response = api::performHttp(request);
  if (!response) return std::unexpected(response.error().message);
  if (response->status < 200 || response->status > 299) {
    return std::unexpected("HTTP " + std::to_string(response->status) + ": " + response->body);
  }
  if (response->body.empty()) return nlohmann::json(nullptr);
  auto parsed = nlohmann::json::parse(response->body, nullptr, false);
  if (parsed.is_discarded()) return std::unexpected("not JSON: " + response->body);
  return parsed;
}

std::expected<std::string, std::string> DevService::createJob(const std::string& name,
                                                              const std::string& cron,
                                                              const std::string& timezone,
                                                              bool enabled) const {
  const nlohmann::json body{
      {"name", name},
      {"type", "folder"},
      {"sources", nlohmann::json::array({{{"kind", "folder"}, {"path", "/tmp/data"}}})},
      {"schedule", {{"cron", cron}, {"timezone", timezone}}},
      {"enabled", enabled},
      {"status", "active"}};
  auto created = call("POST", "/backup-jobs", body);
  if (!created) return std::unexpected(created.error());
  // The job record may come bare or inside a "data" envelope.
  const auto& record = created->contains("data") && (*created)["data"].is_object()
                           ? (*created)["data"]
                           : *created;
  if (!record.contains("id")) return std::unexpected("create reply without id: " + created->dump());
  return record["id"].get<std::string>();
}

}  // namespace zelvora::scheduler::testing
