// The development service, run for real as a child process on a free loopback
// port for the length of a test, over a fresh database in a temporary folder.
// Accounts are registered through the service's own command line, as an
// operator would.
//
// available() is false when the program is not built
// ($ZELVORA_BIN_DIR/zelvora-service); tests then skip.
//
// Threads: use from the test thread.
#pragma once

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zelvora::testing {

struct DevAccount {
  std::string email;
  std::string password;
  std::string accountId;
  std::optional<std::string> totpSecret;
};

class DevServiceProcess {
 public:
  // Extra arguments go to `serve` (for example small limits for a test).
  explicit DevServiceProcess(std::vector<std::string> serveArgs = {});
  ~DevServiceProcess();
  DevServiceProcess(const DevServiceProcess&) = delete;
  DevServiceProcess& operator=(const DevServiceProcess&) = delete;

  [[nodiscard]] bool available() const { return problem_.empty(); }
  [[nodiscard]] const std::string& problem() const { return problem_; }

  // "http://127.0.0.1:PORT" and the same with "/v1".
  [[nodiscard]] const std::string& origin() const { return origin_; }
  [[nodiscard]] std::string apiBaseUrl() const { return origin_ + "/v1"; }
  [[nodiscard]] const std::filesystem::path& dir() const { return dir_; }

  // Registers an account; fails with the command's output.
  std::expected<DevAccount, std::string> createAccount(const std::string& email, const std::string& password,
                                                       bool totp = false);
  // POST /v1/auth/login; the whole reply on 200, else "HTTP <status>: <body>".
  std::expected<nlohmann::json, std::string> login(const DevAccount& account) const;
  // A JSON call under /v1 with a bearer token; the reply on 2xx.
  std::expected<nlohmann::json, std::string> call(const std::string& method, const std::string& path,
                                                  const std::string& token,
                                                  const nlohmann::json& body = nullptr) const;

 private:
  std::filesystem::path program_;
  std::filesystem::path dir_;
  std::string db_;
  std::string origin_;
  pid_t pid_ = -1;
  std::string problem_;
};

// Runs a program with an argument vector (no shell) and gives its standard
// output, or the output and exit status on failure.
std::expected<std::string, std::string> runProgram(const std::vector<std::string>& argv);

// A free TCP port on 127.0.0.1.
int freeLoopbackPort();

}  // namespace zelvora::testing
