#include "core/scheduler/testing/dev_service.h"

#include <chrono>

#include "core/api/http_client.h"
#include "core/api/testing/service_process.h"

namespace zelvora::scheduler::testing {

DevService::DevService() {
  built_ = api::testing::ServiceProcess::program().has_value();
  if (!built_) {
    problem_ = "the development service is not built";
    return;
  }
  process_ = std::make_unique<api::testing::ServiceProcess>();
  if (!process_->running()) {
    problem_ = "the development service did not start: " + process_->startupOutput();
    return;
  }
  baseUrl_ = process_->baseUrl();
  if (baseUrl_.ends_with("/v1")) baseUrl_.resize(baseUrl_.size() - 3);

  const std::string email = "scheduler@example.com";
  const std::string password = "Sched-Test-Password-1";
  if (!process_->cli({"account", "create", "--email", email, "--password", password})) {
    problem_ = "account create failed for " + email;
    return;
  }
  api::HttpRequest request;
  request.method = "POST";
  request.url = baseUrl_ + "/v1/auth/login";
  request.headers = {{"Content-Type", "application/json"}};
  request.body = nlohmann::json{{"email", email}, {"password", password}}.dump();
  request.totalTimeout = std::chrono::seconds(30);
  auto response = api::performHttp(request);
  const auto body = response ? nlohmann::json::parse(response->body, nullptr, false) : nlohmann::json();
  if (!response || response->status != 200 || !body.is_object() || !body.contains("access_token")) {
    problem_ = "sign-in failed: " + (response ? response->body : response.error().message);
    return;
  }
  token_ = body["access_token"].get<std::string>();
}

DevService& DevService::shared() {
  static DevService service;
  return service;
}

DevService::~DevService() = default;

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
