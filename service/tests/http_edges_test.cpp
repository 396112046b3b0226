// What every caller relies on at the HTTP level: the error envelope on every
// error status, 404 and 405, bodies over 1 MiB, malformed JSON, loopback only.
#include <gtest/gtest.h>

#include "service/tests/test_service.h"

namespace zelvora::service::testing {
namespace {

using nlohmann::json;

// Every path here matches no route, so each gets 404 with the NOT_FOUND envelope; the last one
// shows that a job path with extra segments is not answered by a shorter job route.
TEST(HttpEdges, UnknownPathsAndWrongMethods) {
  TestService svc;
  const auto token = svc.signedInAccount();
  for (const char* path : {"/", "/v1", "/v1/nothing", "/v2/backup-jobs", "/v1/backup-jobs/a/b/c/d"}) {
    auto reply = svc.get(path, token);
    EXPECT_EQ(reply.status, 404) << path;
    EXPECT_EQ(envelopeCode(reply), "NOT_FOUND") << path;
  }
  // Each row is a method the path does not accept, the path, and the exact Allow header the 405
  // reply must carry, listing the accepted methods comma-separated in that order.
  const std::tuple<const char*, const char*, const char*> wrong[] = {
      {"PUT", "/v1/backup-jobs", "GET, POST"},
      {"DELETE", "/v1/auth/login", "POST"},
      {"GET", "/v1/backup-jobs/x/pause", "POST"},
      {"POST", "/v1/backup-jobs/presets", "GET, PATCH, DELETE"},
  };
  for (const auto& [method, path, allow] : wrong) {
    auto reply = svc.call(method, path, json::object(), token);
    EXPECT_EQ(reply.status, 405) << method << " " << path;
    EXPECT_EQ(envelopeCode(reply), "METHOD_NOT_ALLOWED");
    EXPECT_EQ(reply.headers.find("Allow")->second, allow) << path;
  }
}

TEST(HttpEdges, BodiesOverOneMebibyteAre413WithTheEnvelope) {
  TestService svc;
  const auto token = svc.signedInAccount();
  // Exactly 1 MiB is read; one byte more is refused before any handler runs.
  std::string body = R"({"email":"kimse@ornek.com.tr","password":"x"})";
  // resize pads with spaces to exactly 1024 * 1024 = 1,048,576 bytes; trailing whitespace is still
  // valid JSON, so the body reaches the login handler and the unknown credentials give 401, which
  // shows the full mebibyte was accepted.
  body.resize(1024 * 1024, ' ');
  EXPECT_EQ(svc.send("POST", "/v1/auth/login", body).status, 401);
  // One more space makes 1,048,577 bytes, one over the limit, and the reply turns from 401 into
  // 413.
  auto over = svc.send("POST", "/v1/auth/login", body + " ");
  EXPECT_EQ(over.status, 413);
  EXPECT_EQ(envelopeCode(over), "PAYLOAD_TOO_LARGE");
}

TEST(HttpEdges, MalformedJsonIsAValidationError) {
  TestService svc;
  const auto token = svc.signedInAccount();
  // Each body is cut short or has a missing value, so JSON parsing fails; the reply is the same
  // 400 VALIDATION_ERROR used for record failures, not a separate parse code.
  for (const std::string body : {"{", "[1,", "nul", "{\"name\": }"}) {
    auto reply = svc.send("POST", "/v1/backup-jobs", body, token);
    EXPECT_EQ(reply.status, 400) << body;
    EXPECT_EQ(envelopeCode(reply), "VALIDATION_ERROR") << body;
  }
}

TEST(HttpEdges, EveryErrorCarriesARequestIdAndTimestamp) {
  TestService svc;
  // No token is passed, so both replies are errors and carry the envelope being checked.
  auto first = svc.get("/v1/backup-jobs");
  auto second = svc.get("/v1/backup-jobs");
  envelopeCode(first);
  // Two requests must get distinct ids, and the id in the body must equal the X-Request-Id header,
  // so a reply can be matched to its header.
  EXPECT_NE(first.body["error"]["request_id"], second.body["error"]["request_id"]);
  EXPECT_EQ(first.body["error"]["request_id"], first.headers.find("X-Request-Id")->second);
  // The timestamp is the test clock's current time, in UTC with milliseconds and a Z suffix; the
  // clock never moves in this test.
  EXPECT_EQ(first.body["error"]["timestamp"], "2026-06-01T09:00:00.000Z");
  EXPECT_FALSE(first.body["error"]["message_en"].get<std::string>().empty());
}

TEST(HttpEdges, RefusesNonLoopbackAddressesUnlessAllowed) {
  base::ManualClock clock;
  base::testing::TempDir dir;
  ServiceOptions options;
  options.database = dir.path() / "service.db";
  // Wildcard addresses for both IP versions, a documentation-range address and a host name are all
  // refused, and the error text names the --allow-remote option.
  for (const char* host : {"0.0.0.0", "192.0.2.10", "::", "example.com"}) {
    options.host = host;
    auto refused = Service::create(options, clock);
    ASSERT_FALSE(refused.has_value()) << host;
    EXPECT_NE(refused.error().find("--allow-remote"), std::string::npos);
  }
  for (const char* host : {"127.0.0.1", "127.1.2.3", "::1", "localhost"}) EXPECT_TRUE(isLoopbackHost(host)) << host;
  options.host = "0.0.0.0";
  // With allowRemote set, the same wildcard host that was refused above now creates a service.
  options.allowRemote = true;
  EXPECT_TRUE(Service::create(options, clock).has_value());
}

}  // namespace
}  // namespace zelvora::service::testing
