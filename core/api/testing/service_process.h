// The real development service, started as its own process for integration
// tests: `zelvora-service serve` on a free loopback port over a temporary
// database, stopped (SIGTERM, then waited for) when the object goes away.
// Accounts, restore requests and notifications are made through the
// program's own command line, the way an operator would.
//
// The program is looked up in $ZELVORA_BIN_DIR; available() is false when it
// is not there (the test then skips when run by hand and fails under ctest:
// base/testing/skip_by_hand.h).
//
// Threads: use from the test thread only.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zelvora::api::testing {

class ServiceProcess {
 public:
  // `extraArgs` go to `serve` (for example short unseal limits).
  explicit ServiceProcess(std::vector<std::string> extraArgs = {});
  ~ServiceProcess();
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;

  static std::optional<std::filesystem::path> program();
  [[nodiscard]] bool running() const { return pid_ > 0 && !baseUrl_.empty(); }
  // "http://127.0.0.1:PORT/v1"
  [[nodiscard]] const std::string& baseUrl() const { return baseUrl_; }
  [[nodiscard]] const std::filesystem::path& database() const { return database_; }
  [[nodiscard]] const std::string& startupOutput() const { return output_; }

  // Runs `zelvora-service <args…> --db <database>` to completion and gives its
  // standard output, or nullopt when it fails.
  std::optional<std::string> cli(std::vector<std::string> args) const;

 private:
  std::filesystem::path dir_;
  std::filesystem::path database_;
  pid_t pid_ = -1;
  std::string baseUrl_;
  std::string output_;
};

// The value after "key: " on a line of a command's output ("" when absent).
std::string outputValue(const std::string& output, const std::string& key);

}  // namespace zelvora::api::testing
