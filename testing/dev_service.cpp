/*
 * Runs a development build of the service as a child process for tests and talks to it over HTTP.
 * The constructor finds the binary through ZELVORA_BIN_DIR, creates a temporary folder, creates
 * and migrates a database by running "account create" once, starts "serve" on a free loopback port
 * and polls until it answers, or records the reason in problem_. createAccount runs the binary
 * again against the same database, call sends JSON requests under /v1 with an optional bearer
 * token, and the destructor stops the child and removes the folder.
 */
#include "testing/dev_service.h"

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "core/api/http_client.h"

namespace zelvora::testing {

// Binding to port 0 lets the kernel choose a free port, which getsockname reads back before the
// socket is closed.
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

// Runs argv[0] as a full path (execv does no PATH search) with stdout and stderr merged into one
// pipe; the child exits with 127 if exec fails.
std::expected<std::string, std::string> runProgram(const std::vector<std::string>& argv) {
  int out[2];
  if (::pipe(out) != 0) {
    return std::unexpected(std::string("pipe failed"));
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::dup2(out[1], 2);
    ::close(out[0]);
    ::close(out[1]);
    std::vector<char*> args;
    for (const auto& a : argv) {
      args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(out[1]);
  std::string text;
  std::array<char, 4096> buffer{};
  ssize_t n = 0;
  // The output is read to end of file before waitpid, so a child whose output fills the pipe is
  // not left blocked on it.
  while ((n = ::read(out[0], buffer.data(), buffer.size())) > 0) {
    text.append(buffer.data(), static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A signal or a non-zero exit is an error carrying the raw waitpid status and all the output
  // captured so far.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return std::unexpected(argv[0] + " failed (status " + std::to_string(status) + "): " + text);
  }
  return text;
}

DevServiceProcess::DevServiceProcess(std::vector<std::string> serveArgs) {
  const char* binDir = std::getenv("ZELVORA_BIN_DIR");
  program_ = std::filesystem::path(binDir != nullptr ? binDir : "") / "zelvora-service";
  // When the binary cannot be found, only problem_ is set and nothing is started.
  if (binDir == nullptr || !std::filesystem::exists(program_)) {
    problem_ = "the development service is not built (" + program_.string() + ")";
    return;
  }
  char pattern[] = "/tmp/zelvora-dev-service-XXXXXX";
  // mkdtemp fills in the XXXXXX part of the pattern and creates that folder.
  dir_ = ::mkdtemp(pattern);
  db_ = (dir_ / "service.db").string();
  // The same address is passed to the server as --listen and used as the origin for every request.
  const auto listen = "127.0.0.1:" + std::to_string(freeLoopbackPort());
  origin_ = "http://" + listen;
  // The database is created and migrated before the server starts, so that
  // accounts can be registered at any time.
  if (auto migrated = runProgram({program_.string(), "account", "create", "--db", db_, "--email",
                                  "probe@zelvora.test", "--password", "probe-password-1"});
      !migrated) {
    // The output of the failed account run becomes the reason the service is unusable.
    problem_ = migrated.error();
    return;
  }

  pid_ = ::fork();
  if (pid_ == 0) {
    // The child's stdout goes to service.log and stderr is duplicated onto it, so the service's
    // output stays out of the test output.
    const auto logPath = (dir_ / "service.log").string();
    if (FILE* log = std::freopen(logPath.c_str(), "w", stdout)) {
      ::dup2(::fileno(log), 2);
    }
    std::vector<std::string> argv{program_.string(), "serve", "--db", db_, "--listen", listen};
    argv.insert(argv.end(), serveArgs.begin(), serveArgs.end());
    std::vector<char*> args;
    for (auto& a : argv) {
      // data() gives the non-const char pointers that execv expects; argv is the child's own copy
      // and lives until exec.
      args.push_back(a.data());
    }
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  // Wait (bounded) until the service answers.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    api::HttpRequest request;
    request.url = origin_ + "/v1/backup-jobs/presets";
    request.totalTimeout = std::chrono::seconds(5);
    // Any HTTP status counts as answering, even an error status; the request only probes whether
    // the server is listening.
    if (auto response = api::performHttp(request); response && response->status > 0) {
      return;
    }
    int status = 0;
    // WNOHANG detects a child that exited during start-up; pid_ is set to -1 so the destructor
    // does not signal or wait for it again.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      problem_ = "the development service exited at start";
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // The child may still be running here; the destructor terminates it.
  problem_ = "the development service did not answer within 30 s";
}

DevServiceProcess::~DevServiceProcess() {
  // SIGTERM is followed by a blocking wait, so the child is reaped before its folder is removed.
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  if (!dir_.empty()) {
    std::error_code ignored;
    // The error_code overload reports a failed removal without throwing from the destructor.
    std::filesystem::remove_all(dir_, ignored);
  }
}

std::expected<DevAccount, std::string> DevServiceProcess::createAccount(const std::string& email,
                                                                        const std::string& password, bool totp) {
  std::vector<std::string> argv{program_.string(), "account", "create", "--db", db_,
                                "--email",         email,     "--password", password};
  if (totp) {
    argv.emplace_back("--totp");
  }
  auto out = runProgram(argv);
  if (!out) {
    return std::unexpected(out.error());
  }
  DevAccount account{email, password, {}, std::nullopt};
  std::istringstream lines(*out);
  std::string line;
  while (std::getline(lines, line)) {
    // rfind with position 0 tests for the prefix; 12 and 13 are the lengths of "account_id: " and
    // "totp_secret: ".
    if (line.rfind("account_id: ", 0) == 0) {
      account.accountId = line.substr(12);
    } else if (line.rfind("totp_secret: ", 0) == 0) {
      account.totpSecret = line.substr(13);
    }
  }
  // An exit status of 0 is not enough; output without an account id line is also a failure.
  if (account.accountId.empty()) {
    return std::unexpected("no account_id in: " + *out);
  }
  return account;
}

std::expected<nlohmann::json, std::string> DevServiceProcess::call(const std::string& method,
                                                                   const std::string& path,
                                                                   const std::string& token,
                                                                   const nlohmann::json& body) const {
  api::HttpRequest request;
  request.method = method;
  request.url = origin_ + "/v1" + path;
  request.headers = {{"Content-Type", "application/json"}, {"Accept", "application/json"}};
  // An empty token sends no Authorization header, which login relies on.
  if (!token.empty()) {
    request.headers.emplace_back("Authorization", "Bearer " + token);
  }
  // A null body sends no request body.
  if (!body.is_null()) {
    request.body = body.dump();
  }
  request.totalTimeout = std::chrono::seconds(10);
  auto response = api::performHttp(request);
  if (!response) {
    return std::unexpected(response.error().message);
  }
  // Any status outside 200 to 299 is returned as an error that includes the response body.
  if (response->status < 200 || response->status > 299) {
    return std::unexpected("HTTP " + std::to_string(response->status) + ": " + response->body);
  }
  // An empty 2xx body becomes JSON null rather than a parse failure.
  if (response->body.empty()) {
    return nlohmann::json(nullptr);
  }
  // With exceptions turned off, invalid JSON yields a discarded value instead of throwing.
  auto parsed = nlohmann::json::parse(response->body, nullptr, false);
  if (parsed.is_discarded()) {
    return std::unexpected("not JSON: " + response->body);
  }
  return parsed;
}

std::expected<nlohmann::json, std::string> DevServiceProcess::login(const DevAccount& account) const {
  // The empty token means the login request carries no Authorization header.
  return call("POST", "/auth/login", "", {{"email", account.email}, {"password", account.password}});
}

}  // namespace zelvora::testing
