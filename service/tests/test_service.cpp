/*
 * Runs a real Service in-process for HTTP tests. The constructor forces loopback and port 0,
 * creates and binds the service, and starts run() on a thread, waiting until the service reports
 * it is running. The destructor stops, joins and only then releases the service. Requests go
 * through send, which call wraps with JSON serialisation. Accounts are written straight into the
 * database at the manual clock's time and then signed in over HTTP. envelopeCode checks error
 * replies, and folderJobBody builds job bodies.
 */
#include "service/tests/test_service.h"

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include "service/common/time_text.h"

namespace zelvora::service::testing {

// The result is dereferenced unchecked, so this literal must stay parseable.
std::chrono::system_clock::time_point testEpoch() { return *parseIsoTime("2026-06-01T09:00:00Z"); }

// dir_ is declared before service_, so the temporary folder exists when dir() supplies the default
// database path below.
TestService::TestService(ServiceOptions options) : clock_(testEpoch()) {
  // This sets the global spdlog level, so it holds for every test in the process.
  spdlog::set_level(spdlog::level::warn);
  // Whatever host and port the caller passed are replaced; with port 0 the real port is whatever
  // bind() returns.
  options.host = "127.0.0.1";
  options.port = 0;
  // A database path given by the caller is kept.
  if (options.database.empty()) options.database = dir() / "service.db";
  auto created = Service::create(options, clock_);
  // Throwing here fails the test before any thread exists, so the destructor has nothing to join.
  if (!created) throw std::runtime_error(created.error());
  service_ = std::move(*created);
  auto port = service_->bind();
  if (!port) throw std::runtime_error(port.error());
  port_ = *port;
  // The thread uses this->service_, which stays alive until the destructor has joined it.
  thread_ = std::thread([this] { service_->run(); });
  // stop() before the server runs would be lost and leave the thread serving.
  while (!service_->isRunning()) std::this_thread::yield();
}

TestService::~TestService() {
  // The service is reset only after join, so run() never works on a destroyed Service.
  service_->stop();
  thread_.join();
  service_.reset();
}

HttpReply TestService::send(const std::string& method, const std::string& path, const std::string& body,
                            const std::string& token) const {
  // A fresh client per request keeps no connection state between calls and lets the method stay
  // const.
  httplib::Client client("127.0.0.1", port_);
  client.set_read_timeout(30, 0);
  httplib::Headers headers = {{"Accept", "application/json"}};
  // An empty token sends no Authorization header at all, which is how unauthenticated requests are
  // made.
  if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
  auto attempt = [&] {
    if (method == "GET") return client.Get(path, headers);
    if (method == "DELETE") return client.Delete(path, headers, body, "application/json");
    if (method == "PATCH") return client.Patch(path, headers, body, "application/json");
    if (method == "PUT") return client.Put(path, headers, body, "application/json");
    // Any method not matched above, "POST" or an unknown name, is sent as POST.
    return client.Post(path, headers, body, "application/json");
  };
  httplib::Result result = attempt();
  // Only transport failures throw; HTTP error statuses come back as ordinary replies.
  if (!result) throw std::runtime_error("request failed: " + httplib::to_string(result.error()));
  HttpReply reply;
  reply.status = result->status;
  reply.raw = result->body;
  reply.headers = result->headers;
  // With exceptions off, malformed JSON yields a discarded value instead of throwing; an empty
  // body leaves body null, and raw always keeps the text.
  if (!result->body.empty()) reply.body = nlohmann::json::parse(result->body, nullptr, false);
  return reply;
}

HttpReply TestService::call(const std::string& method, const std::string& path,
                            const std::optional<nlohmann::json>& body, const std::string& token) const {
  // A missing body is sent as empty text.
  return send(method, path, body ? body->dump() : std::string(), token);
}

CreatedAccount TestService::createAccount(const std::string& email, const std::string& password, bool totp) {
  NewAccount account;
  account.email = email;
  account.password = password;
  account.totp = totp;
  // The minimal cost keeps hashing fast; the account goes straight into the database, stamped with
  // the manual clock's current time.
  account.passwordCost = PasswordCost::Minimal;
  auto created = service::createAccount(service_->database(), account, clock_.now());
  if (!created) throw std::runtime_error(created.error());
  return *created;
}

std::string TestService::login(const std::string& email, const std::string& password) {
  auto reply = post("/v1/auth/login", {{"email", email}, {"password", password}});
  // EXPECT lets the test go on, so a failed sign-in returns an empty token rather than aborting.
  EXPECT_EQ(reply.status, 200) << reply.raw;
  return reply.body.value("access_token", "");
}

std::string TestService::signedInAccount(const std::string& email) {
  createAccount(email);
  return login(email);
}

// The reply must have a status of 400 or more and an "error" object holding string code, message,
// message_en, request_id and timestamp, plus an object "details" when present.
std::string envelopeCode(const HttpReply& reply) {
  EXPECT_GE(reply.status, 400);
  const auto& error = reply.body.is_object() ? reply.body.value("error", nlohmann::json()) : nlohmann::json();
  EXPECT_TRUE(error.is_object()) << "no envelope: " << reply.raw;
  // An empty code makes the caller's comparison fail without touching a missing member.
  if (!error.is_object()) return {};
  for (const char* member : {"code", "message", "message_en", "request_id", "timestamp"}) {
    EXPECT_TRUE(error.contains(member) && error[member].is_string()) << member << " missing in " << reply.raw;
  }
  if (error.contains("details")) {
    EXPECT_TRUE(error["details"].is_object()) << reply.raw;
  }
  return error.value("code", "");
}

nlohmann::json folderJobBody(const std::string& name, const std::string& cron) {
  // The source path and timezone are fixed; only the name and the six-field cron vary.
  return {{"name", name},
          {"type", "folder"},
          {"sources", nlohmann::json::array({{{"kind", "folder"}, {"path", "C:\\Belgeler"}}})},
          {"schedule", {{"cron", cron}, {"timezone", "Europe/Istanbul"}}}};
}

}  // namespace zelvora::service::testing
