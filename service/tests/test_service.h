// A real service on a free loopback port (port 0) for HTTP-level tests: the
// server runs in-process on its own thread over a database in a temporary
// folder of its own, with a
// ManualClock so that token lifetimes and lock windows pass without sleeping.
#pragma once

#include <httplib.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "base/clock.h"
#include "base/testing/temp_dir.h"
#include "service/auth/accounts.h"
#include "service/service.h"

namespace zelvora::service::testing {

struct HttpReply {
  int status = 0;
  nlohmann::json body;  // null for an empty body
  std::string raw;
  httplib::Headers headers;
};

// 2026-06-01T09:00:00Z: a Monday.
std::chrono::system_clock::time_point testEpoch();

class TestService {
 public:
  explicit TestService(ServiceOptions options = {});
  ~TestService();

  HttpReply call(const std::string& method, const std::string& path, const std::optional<nlohmann::json>& body = {},
                 const std::string& token = "") const;
  HttpReply get(const std::string& path, const std::string& token = "") const { return call("GET", path, {}, token); }
  HttpReply post(const std::string& path, const nlohmann::json& body, const std::string& token = "") const {
    return call("POST", path, body, token);
  }
  // A request with a raw body text (malformed JSON, oversized bodies).
  HttpReply send(const std::string& method, const std::string& path, const std::string& body,
                 const std::string& token = "") const;

  // Registers an account (fast password hash) and gives its ids.
  CreatedAccount createAccount(const std::string& email, const std::string& password = "parola-123",
                               bool totp = false);
  // Signs in and gives the access token (fails the test on anything else).
  std::string login(const std::string& email, const std::string& password = "parola-123");
  // An account and its token in one step.
  std::string signedInAccount(const std::string& email = "muhasebe@ornek.com.tr");

  base::ManualClock& clock() { return clock_; }
  Service& service() { return *service_; }
  int port() const { return port_; }
  const std::filesystem::path& dir() const { return dir_.path(); }

 private:
  base::testing::TempDir dir_;
  base::ManualClock clock_;
  std::unique_ptr<Service> service_;
  std::thread thread_;
  int port_ = 0;
};

// Asserts the error envelope of a failed reply and gives its code.
std::string envelopeCode(const HttpReply& reply);

// A minimal valid body for POST /backup-jobs.
nlohmann::json folderJobBody(const std::string& name, const std::string& cron = "0 0 19 * * *");

}  // namespace zelvora::service::testing
