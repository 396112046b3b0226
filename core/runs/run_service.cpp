/*
 * Sends every service request of a run through one private call. That call refuses to send once
 * the token is empty, attaches the bearer token and the JSON body, waits no longer than the
 * configured timeout under the run's cancel token, and maps the reply to a JSON value or a
 * base::Error. The public methods only choose the HTTP method, the path under /v1 and the body.
 * createRun also checks that the reply names a run id.
 */
#include "core/runs/run_service.h"

#include "core/scheduler/run_reporter.h"

namespace zelvora::runs {
namespace {

using nlohmann::json;
using scheduler::encodePathSegment;

// Each id passes through encodePathSegment before it is joined into a path such as
// /v1/backup-jobs/<id>/runs/<runId>/heartbeat.
std::string jobPath(std::string_view jobId) { return "/v1/backup-jobs/" + encodePathSegment(jobId); }

std::string runPath(std::string_view jobId, std::string_view runId, std::string_view action) {
  return jobPath(jobId) + "/runs/" + encodePathSegment(runId) + "/" + std::string(action);
}

}  // namespace

base::Result<json> RunService::call(std::string method, const std::string& path, std::optional<json> body) const {
  // An empty token, as forgetToken leaves it, fails locally before anything is sent, so nothing
  // more reaches the service for this run.
  if (credentials_.accessToken.empty()) {
    return base::fail(base::Error::local("NOT_SIGNED_IN", "the session that started this run has ended"));
  }
  api::HttpRequest request;
  request.method = std::move(method);
  request.url = credentials_.baseUrl + path;
  // The request holds a pointer to the stored token rather than its own copy, so credentials_ must
  // stay unchanged until performHttp returns.
  request.bearerToken = &credentials_.accessToken;
  request.headers.emplace_back("Accept", "application/json");
  if (body) {
    request.headers.emplace_back("Content-Type", "application/json");
    request.body = body->dump();
  }
  request.totalTimeout = timeout_;
  // Triggering cancel_ from another thread abandons this exchange. Cancellation and any transport
  // failure come back as a Network error with the code API_CALL_FAILED.
  auto response = api::performHttp(request, &cancel_);
  if (!response) return base::fail(base::Error::network("API_CALL_FAILED", response.error().message));
  // An empty body counts as an empty object, so a successful reply with no content gives {}. A
  // body that is not JSON parses to a discarded value instead of throwing.
  auto parsed = response->body.empty() ? json::object() : json::parse(response->body, nullptr, false);
  // The status is checked before the parse result, so an error reply that is not JSON still
  // becomes a Service error, with the raw body as its message.
  if (response->status < 200 || response->status > 299) {
    std::string code = "API_HTTP_" + std::to_string(response->status);
    std::string message = response->body;
    // Two error shapes are read: {"error":{"code","message"}} and a top-level {"code","message"}.
    // Otherwise the code is API_HTTP_ plus the status, e.g. API_HTTP_502. The status always goes
    // into the error's details.
    if (parsed.is_object() && parsed.contains("error") && parsed["error"].is_object()) {
      code = parsed["error"].value("code", code);
      message = parsed["error"].value("message", message);
    } else if (parsed.is_object() && parsed.contains("code") && parsed["code"].is_string()) {
      code = parsed["code"].get<std::string>();
      message = parsed.value("message", message);
    }
    return base::fail(base::Error::service(std::move(code), std::move(message), json{{"status", response->status}}));
  }
  // Only a success reply that fails to parse becomes the Local error API_RESPONSE_PARSE.
  if (parsed.is_discarded()) return base::fail(base::Error::local("API_RESPONSE_PARSE", "the reply is not JSON"));
  return parsed;
}

base::Result<json> RunService::job(std::string_view jobId) const { return call("GET", jobPath(jobId), std::nullopt); }

base::Result<json> RunService::createRun(std::string_view jobId, std::string_view triggeredBy) const {
  auto created = call("POST", jobPath(jobId) + "/run", json{{"triggeredBy", triggeredBy}});
  if (!created) return created;
  // The run record is taken from "data" when that is an object, and from the whole reply
  // otherwise. Either way it must carry a string "id", since every later call for the run is
  // addressed by it.
  const json& record = created->contains("data") && (*created)["data"].is_object() ? (*created)["data"] : *created;
  if (!record.is_object() || !record.contains("id") || !record["id"].is_string()) {
    return base::fail(base::Error::local("API_RESPONSE_PARSE", "the new run has no id"));
  }
  return record;
}

base::Result<json> RunService::heartbeat(std::string_view jobId, std::string_view runId, const json& body) const {
  return call("POST", runPath(jobId, runId, "heartbeat"), body);
}

base::Result<json> RunService::complete(std::string_view jobId, std::string_view runId, const json& body) const {
  return call("POST", runPath(jobId, runId, "complete"), body);
}

base::Result<json> RunService::registerSnapshot(const json& body) const { return call("POST", "/v1/snapshots", body); }

base::Result<json> RunService::expireSnapshots(const std::vector<std::string>& kopiaIds) const {
  return call("POST", "/v1/snapshots/expire", json{{"kopia_snapshot_ids", kopiaIds}});
}

base::Result<json> RunService::updateJobMetadata(std::string_view jobId, const json& metadata) const {
  return call("PATCH", jobPath(jobId), json{{"metadata", metadata}});
}

base::Result<json> RunService::notify(const json& notification) const {
  return call("POST", "/v1/notifications", notification);
}

}  // namespace zelvora::runs
