/*
 * Checks apiFetch against a local fake HTTP server. The tests cover how replies of each status and
 * shape become values or failures, which method, headers, token and body go out, how paths are
 * joined and identifiers encoded, and how stalls, cancels and refused connections surface. Each
 * fixture test installs its handlers and then calls startService, which points the process-wide
 * base URL at the fake server; TearDown puts it back. The last two tests cover the base URL
 * setting and how each ApiFailure is converted to base::Error.
 */
#include "core/api/api_fetch.h"

#include <gtest/gtest.h>

#include <mutex>

#include "core/api/backup_jobs.h"
#include "core/api/testing/fake_server.h"

namespace zelvora::api {
namespace {

using records::Schema;
using testing::FakeServer;
using nlohmann::json;
using namespace std::chrono_literals;

// Points the client at a fake service for the life of one test.
class ApiFetchTest : public ::testing::Test {
 protected:
  void startService() {
    fake_.start();
    setApiBaseUrl(fake_.url("/v1"));
  }
  void TearDown() override {
    // The override is process-wide, so it is cleared before the server stops; otherwise later
    // tests, including the ApiBaseUrl one, would still reach this stopped server.
    setApiBaseUrl(std::nullopt);
    fake_.stop();
  }
  // Answers every request with this status and body.
  void reply(int status, std::string body, std::string contentType = "application/json") {
    // A pre-routing handler that returns Handled answers before any route is matched, so every
    // path and method gets the same reply.
    fake_.server().set_pre_routing_handler(
        [status, body, contentType](const httplib::Request&, httplib::Response& res) {
          res.status = status;
          // An empty body sets no content, which is how an empty reply reaches apiFetch's
          // empty-body path.
          if (!body.empty()) res.set_content(body, contentType);
          return httplib::Server::HandlerResponse::Handled;
        });
  }
  FakeServer fake_;
};

const Schema& recordSchema() {
  // The rows about a missing member and a "big" size depend on this schema wanting id as a string
  // and size as an integer.
  static const Schema s = Schema::object({{"id", Schema::string()}, {"size", Schema::integer()}});
  return s;
}

// One row of the table test: when value is set the call must succeed and equal it; otherwise it
// must fail with the given kind and code, and Service rows also check status, details and request
// id.
struct ReplyCase {
  const char* name;
  int status;
  std::string body;
  bool withSchema;
  // Expected: either a value …
  std::optional<json> value;
  // … or a failure.
  ApiFailureKind kind = ApiFailureKind::Service;
  std::string code{};
  // Left empty, the message is only required to be non-empty, as for the API_RESPONSE_INVALID and
  // NotJson rows.
  std::string message{};
  // A JSON null stands for no details.
  json details = nullptr;
  std::optional<std::string> requestId{};
};

TEST_F(ApiFetchTest, RepliesAreReadByTheEnvelopeAndSchemaRules) {
  // One server, its answer switched per case.
  std::mutex mutex;
  int status = 200;
  std::string body;
  fake_.server().set_pre_routing_handler([&](const httplib::Request&, httplib::Response& res) {
    std::lock_guard lock(mutex);
    res.status = status;
    // The 502 rows are served as text/html; apiFetch parses the body without looking at the
    // content type.
    if (!body.empty()) res.set_content(body, status == 502 ? "text/html" : "application/json");
    return httplib::Server::HandlerResponse::Handled;
  });
  startService();

  // The rows trace interpretReply's order: parse, then status, then schema. A 201 with an
  // error-shaped body is still a success because no envelope is read for a 2xx status, and "OK"
  // with a schema fails as NotJson before the schema runs.
  const std::vector<ReplyCase> cases = {
      {"204 empty gives the empty object", 204, "", false, json::object()},
      {"200 without schema comes as it is", 200, R"({"id":"a","extra":[1]})", false, json{{"id", "a"}, {"extra", {1}}}},
      {"schema drops members it does not name", 200, R"({"id":"a","size":3,"extra":true})", true,
       json{{"id", "a"}, {"size", 3}}},
      {"success status wins over an error-shaped body", 201, R"({"error":{"code":"X","message":"m"}})", false,
       json{{"error", {{"code", "X"}, {"message", "m"}}}}},
      {"bare envelope", 500, R"({"error":{"code":"X","message":"m"}})", false, std::nullopt,
       ApiFailureKind::Service, "X", "m"},
      {"full envelope", 423,
       R"({"error":{"code":"MASTER_UNSEAL_LOCKED","message":"Kilitli","message_en":"Locked",
           "details":{"retry_after_seconds":30},"request_id":"req_1","timestamp":"2026-01-01T00:00:00Z","x":1}})",
       false, std::nullopt, ApiFailureKind::Service, "MASTER_UNSEAL_LOCKED", "Kilitli",
       json{{"retry_after_seconds", 30}}, "req_1"},
      {"502 empty", 502, "", false, std::nullopt, ApiFailureKind::Service, "API_UNKNOWN_ERROR", "HTTP 502"},
      {"404 without error member", 404, R"({"message":"yok"})", false, std::nullopt, ApiFailureKind::Service,
       "API_UNKNOWN_ERROR", "HTTP 404"},
      {"details as a list is no envelope", 400, R"({"error":{"code":"X","message":"m","details":[1]}})", false,
       std::nullopt, ApiFailureKind::Service, "API_UNKNOWN_ERROR", "HTTP 400"},
      {"request_id not a string is no envelope", 409, R"({"error":{"code":"X","message":"m","request_id":7}})", false,
       std::nullopt, ApiFailureKind::Service, "API_UNKNOWN_ERROR", "HTTP 409"},
      {"code missing is no envelope", 401, R"({"error":{"message":"m"}})", false, std::nullopt,
       ApiFailureKind::Service, "API_UNKNOWN_ERROR", "HTTP 401"},
      {"200 missing a required member", 200, R"({"id":"a"})", true, std::nullopt, ApiFailureKind::Service,
       "API_RESPONSE_INVALID"},
      {"502 HTML page", 502, "<html><body>Bad gateway</body></html>", false, std::nullopt, ApiFailureKind::NotJson,
       "RESPONSE_NOT_JSON"},
      {"200 that is not JSON", 200, "OK", true, std::nullopt, ApiFailureKind::NotJson, "RESPONSE_NOT_JSON"},
  };
  for (const ReplyCase& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::lock_guard lock(mutex);
      status = c.status;
      body = c.body;
    }
    // Default options: GET, no token, no body, 60 s stall limit.
    auto result = apiFetch("/thing", {}, c.withSchema ? &recordSchema() : nullptr);
    if (c.value) {
      // On an unexpected failure the code and message show which rule rejected the reply.
      ASSERT_TRUE(result) << result.error().code() << ": " << result.error().message();
      EXPECT_EQ(*result, *c.value);
      continue;
    }
    ASSERT_FALSE(result);
    const ApiFailure& failure = result.error();
    EXPECT_EQ(failure.kind(), c.kind);
    EXPECT_EQ(failure.code(), c.code);
    if (!c.message.empty()) {
      EXPECT_EQ(failure.message(), c.message);
    }
    EXPECT_FALSE(failure.message().empty());
    // Only Service failures carry a status, details and request id, so other kinds skip these
    // checks.
    if (c.kind == ApiFailureKind::Service) {
      EXPECT_EQ(failure.apiError().status, c.status);
      EXPECT_EQ(failure.details(), c.details);
      EXPECT_EQ(failure.apiError().requestId, c.requestId);
    }
  }
}

TEST_F(ApiFetchTest, ResponseInvalidNamesTheFailingMember) {
  // size is a string where recordSchema needs an integer, so the validator's description must name
  // that member.
  reply(200, R"({"id":"a","size":"big"})");
  startService();
  auto result = apiFetch("/thing", {}, &recordSchema());
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().is(200, API_RESPONSE_INVALID));
  EXPECT_NE(result.error().message().find("size"), std::string::npos) << result.error().message();
}

struct Captured {
  std::string method, path, query, body;
  std::string contentType, accept, authorization;
  bool hasAuthorization = false;
  // True only for a non-zero Content-Length, so a request sent with a length of 0 still counts as
  // having no body.
  bool hasContentLength = false;
};

TEST_F(ApiFetchTest, SendsJsonHeadersAndTheTokenOnlyWhenThereIsOne) {
  std::mutex mutex;
  Captured seen;
  const auto capture = [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex);
    seen = {req.method,
            req.path,
            req.has_param("a") ? req.get_param_value("a") : "",
            req.body,
            req.get_header_value("Content-Type"),
            req.get_header_value("Accept"),
            req.get_header_value("Authorization"),
            req.has_header("Authorization"),
            req.has_header("Content-Length") && req.get_header_value("Content-Length") != "0"};
    // 204 with no content gives the empty object, so each call in this test succeeds.
    res.status = 204;
  };
  fake_.server().Get(".*", capture).Post(".*", capture).Patch(".*", capture).Delete(".*", capture);
  startService();

  const auto token = base::SecretBytes::fromText("tok-123");
  const base::SecretBytes emptyToken;

  // GET without a token: both JSON headers, no Authorization, no body.
  ASSERT_TRUE(apiFetch("/jobs?a=1"));
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(seen.method, "GET");
    // The base URL's "/v1" precedes the path, and the query string travels with it: path
    // "/v1/jobs", parameter a = "1".
    EXPECT_EQ(seen.path, "/v1/jobs");
    EXPECT_EQ(seen.query, "1");
    EXPECT_EQ(seen.contentType, "application/json");
    EXPECT_EQ(seen.accept, "application/json");
    EXPECT_FALSE(seen.hasAuthorization);
    EXPECT_FALSE(seen.hasContentLength);
  }
  // An empty token counts as none.
  ASSERT_TRUE(apiFetch("/jobs", {.accessToken = &emptyToken}));
  {
    std::lock_guard lock(mutex);
    EXPECT_FALSE(seen.hasAuthorization);
  }
  // A token and a body.
  for (Method method : {Method::Post, Method::Patch}) {
    // The non-ASCII text must survive the dump to UTF-8 and parse back equal on the server.
    ASSERT_TRUE(apiFetch("/jobs/1", {.method = method, .body = json{{"name", "Gece yedeği"}}, .accessToken = &token}));
    // The guard lives in the loop body, so it is released before the next iteration's request
    // reaches the handler.
    std::lock_guard lock(mutex);
    EXPECT_EQ(seen.method, method == Method::Post ? "POST" : "PATCH");
    EXPECT_EQ(seen.authorization, "Bearer tok-123");
    EXPECT_EQ(json::parse(seen.body), (json{{"name", "Gece yedeği"}}));
    EXPECT_EQ(seen.contentType, "application/json");
  }
  ASSERT_TRUE(apiFetch("/jobs/1", {.method = Method::Delete, .accessToken = &token}));
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(seen.method, "DELETE");
    EXPECT_TRUE(seen.body.empty());
  }
}

TEST_F(ApiFetchTest, PathIsJoinedToTheBaseUrlAsText) {
  std::mutex mutex;
  std::string target;
  fake_.server().set_pre_routing_handler([&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex);
    // target is the raw request target, so it shows the path exactly as it was sent.
    target = req.target;
    res.status = 200;
    return httplib::Server::HandlerResponse::Handled;
  });
  startService();
  // ".." and "+" are neither resolved nor encoded; the path is appended to the base as given.
  ASSERT_TRUE(apiFetch("/a/../b?x=1+2"));
  std::lock_guard lock(mutex);
  EXPECT_EQ(target, "/v1/a/../b?x=1+2");
}

// An identifier goes out as one encoded path segment, whatever it holds.
TEST_F(ApiFetchTest, IdentifiersTravelAsOneEncodedSegment) {
  std::mutex mutex;
  std::string target;
  fake_.server().set_pre_routing_handler([&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex);
    target = req.target;
    res.status = 404;
    return httplib::Server::HandlerResponse::Handled;
  });
  startService();
  const auto token = base::SecretBytes::fromText("t");
  // encodePathSegment turns the slash into %2F, so the id cannot reach the fixed account-runs
  // route.
  EXPECT_FALSE(getBackupJob(&token, "account/runs"));
  std::lock_guard lock(mutex);
  EXPECT_EQ(target, "/v1/backup-jobs/account%2Fruns");
}

TEST_F(ApiFetchTest, TransportFailuresAreNotServiceErrors) {
  // The handler blocks until released, so the client receives nothing and only its own limits or a
  // cancel can end the call.
  fake_.server().Get("/v1/slow", [&](const httplib::Request&, httplib::Response&) { fake_.holdUntilReleased(); });
  startService();

  // A reply that never comes is abandoned after the stall limit.
  auto stalled = apiFetch("/slow", {.stallTimeout = 200ms});
  // 200 ms without data trips the stall limit, which is reported as Network with NETWORK_ERROR and
  // no details, not as a Service failure.
  ASSERT_FALSE(stalled);
  EXPECT_EQ(stalled.error().kind(), ApiFailureKind::Network);
  EXPECT_EQ(stalled.error().code(), NETWORK_ERROR);
  EXPECT_EQ(stalled.error().details(), nullptr);

  // Cancelled from another thread while waiting.
  CancelToken cancel;
  std::thread canceller([&] {
    // Cancelling only once the server holds the request proves that a call already in flight is
    // ended.
    fake_.waitUntilHeld();
    cancel.cancel();
  });
  // A zero stall limit turns the stall check off, so only the cancel can end this call.
  auto cancelled = apiFetch("/slow", {.signal = &cancel, .stallTimeout = 0ms});
  canceller.join();
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error().kind(), ApiFailureKind::Cancelled);
  EXPECT_EQ(cancelled.error().code(), REQUEST_CANCELLED);

  // Nobody listening.
  fake_.stop();
  // With the server stopped the connection fails, and this too is a Network failure.
  auto refused = apiFetch("/slow");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code(), NETWORK_ERROR);
}

TEST(ApiBaseUrl, DefaultsToTheLoopbackServiceAndCanBeOverridden) {
  const char* fromEnv = std::getenv("ZELVORA_API_BASE_URL");
  // Mirrors defaultBaseUrl: a non-empty environment variable wins over the compiled default.
  const std::string expected = fromEnv != nullptr && *fromEnv != '\0' ? fromEnv : "http://127.0.0.1:3001/v1";
  EXPECT_EQ(apiBaseUrl(), expected);
  setApiBaseUrl("https://api.example.test/v1");
  EXPECT_EQ(apiBaseUrl(), "https://api.example.test/v1");
  setApiBaseUrl(std::nullopt);
  EXPECT_EQ(apiBaseUrl(), expected);
}

// The one conversion to the client's error shape. The page decides by code
// and kind: the service's VALIDATION_ERROR (its message is for the user) and
// the client's own (nothing was sent) share a code, not a kind.
TEST(ApiFailureToError, GivesEachFailureItsCodeAndKind) {
  struct Case {
    const char* name;
    ApiFailure failure;
    base::Error expected;
  };
  // A non-JSON reply becomes a network error with its status in the details, a cancel and a
  // rejected body are local, and each expected error is built from a code, a message and details
  // only.
  const Case cases[] = {
      {"service refusal with details",
       ApiFailure::service({.status = 423, .code = "MASTER_UNSEAL_LOCKED", .message = "Kilitli",
                            .details = json{{"retry_after_seconds", 30}}, .requestId = "req_1"}),
       base::Error::service("MASTER_UNSEAL_LOCKED", "Kilitli", {{"retry_after_seconds", 30}})},
      {"service's own validation refusal",
       ApiFailure::service({.status = 400, .code = "VALIDATION_ERROR", .message = "E-posta geçersiz",
                            .details = std::nullopt, .requestId = std::nullopt}),
       base::Error::service("VALIDATION_ERROR", "E-posta geçersiz")},
      {"error status without an envelope",
       ApiFailure::service({.status = 502, .code = API_UNKNOWN_ERROR, .message = "HTTP 502",
                            .details = std::nullopt, .requestId = std::nullopt}),
       base::Error::service(API_UNKNOWN_ERROR, "HTTP 502")},
      {"reply that is not JSON", ApiFailure::notJson(502, "parse error"),
       base::Error::network(RESPONSE_NOT_JSON, "parse error", {{"status", 502}})},
      {"unreachable", ApiFailure::network("refused"), base::Error::network(NETWORK_ERROR, "refused")},
      {"cancelled", ApiFailure::cancelled(), base::Error::local(REQUEST_CANCELLED, "request cancelled")},
      {"body broke its record", ApiFailure::invalidRequest("email: bad", {{"issues", json::array()}}),
       base::Error::local(VALIDATION_ERROR, "email: bad", {{"issues", json::array()}})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(toError(c.failure), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace zelvora::api
