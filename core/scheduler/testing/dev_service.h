// The development service, run for real on a loopback port for the duration
// of a test: a fresh database in a temporary folder, one account, its access
// token, and small helpers for the job calls the tests need.
//
// built() is false when the service program is not built
// ($ZELVORA_BIN_DIR/zelvora-service): tests then skip when run by hand and
// fail under ctest (base/testing/skip_by_hand.h). Any other problem (it
// did not start, the account or the sign-in failed) is the test's failure:
// available() is false and problem() says why.
//
// Threads: use from the test thread.
#pragma once

#include <nlohmann/json.hpp>

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/types.h>

namespace zelvora::api::testing {
class ServiceProcess;
}

namespace zelvora::scheduler::testing {

class DevService {
 public:
  DevService();
  ~DevService();
  // One service for the whole test program (started on first use, stopped at
  // exit): starting one costs seconds, so tests share it and create their own jobs.
  static DevService& shared();
  DevService(const DevService&) = delete;
  DevService& operator=(const DevService&) = delete;

  [[nodiscard]] bool built() const { return built_; }
  // Why the service could not be used; empty when it runs with its account.
  [[nodiscard]] const std::string& problem() const { return problem_; }
  [[nodiscard]] bool available() const { return built_ && problem_.empty(); }

  // "http://127.0.0.1:PORT" (without "/v1").
  [[nodiscard]] const std::string& baseUrl() const { return baseUrl_; }
  [[nodiscard]] const std::string& accessToken() const { return token_; }

  // A JSON call under /v1 with the account's token; the reply body as JSON
  // (null when empty) or "HTTP <status>: <body>".
  std::expected<nlohmann::json, std::string> call(const std::string& method,
                                                  const std::string& path,
                                                  const nlohmann::json& body = nullptr) const;
  // Creates a folder job with this schedule; returns its id.
  std::expected<std::string, std::string> createJob(const std::string& name,
                                                    const std::string& cron,
                                                    const std::string& timezone = "Europe/Istanbul",
                                                    bool enabled = true) const;

 private:
  std::unique_ptr<api::testing::ServiceProcess> process_;
  std::string baseUrl_;
  std::string token_;
  std::string problem_;
  bool built_ = false;
};

}  // namespace zelvora::scheduler::testing
