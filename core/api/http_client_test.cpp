/*
 * Drives performHttp against a local FakeServer over loopback and checks both what reaches the
 * server and what comes back. Methods, headers and bodies must arrive as given, and error statuses
 * must come back as responses. Refused connections and foreign schemes are Network failures, and
 * stall and total limits are Timeout. Further cases cover cancellation before and during a
 * request, and the size cap together with the absence of compression. Handlers run on the server's
 * threads, so whatever they record sits behind a mutex or an atomic and is read after the call
 * returns.
 */
#include "core/api/http_client.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "core/api/testing/fake_server.h"

namespace zelvora::api {
namespace {

using testing::FakeServer;
using namespace std::chrono_literals;

// A loopback port that nobody listens on: bound by the kernel's choice, then closed.
int unusedLoopbackPort() {
  // Port 0 in the address lets bind pick a free port, which getsockname reads back; the socket is
  // then closed so that connecting to that port is refused.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

// Snapshot of the last request a handler saw, written on the server thread under the test's mutex.
struct Seen {
  std::string method;
  std::string body;
  std::string contentType;
  std::string custom;
  bool hasContentLength = false;
};

TEST(PerformHttp, SendsMethodHeadersAndBodyAsGiven) {
  FakeServer fake;
  std::mutex mutex;
  Seen seen;
  auto record = [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex);
    seen = {req.method, req.body, req.get_header_value("Content-Type"), req.get_header_value("X-Custom"),
            req.has_header("Content-Length")};
    res.status = 201;
    res.set_content("reply to " + req.method, "text/plain");
  };
  fake.server().Get("/r", record);
  fake.server().Post("/r", record);
  fake.server().Patch("/r", record);
  fake.server().Delete("/r", record);
  fake.start();

  struct Case {
    std::string method;
    std::optional<std::string> body;
  };
  const std::string big(5000, 'x');  // large enough that curl would otherwise ask for 100-continue
  // The bodiless POST checks that an empty body still goes out and arrives as "", and the
  // 5000-byte POST checks that a larger body goes through with the Expect header suppressed.
  for (const Case& c : {Case{"GET", std::nullopt}, Case{"POST", R"({"a":1})"}, Case{"POST", std::nullopt},
                        Case{"PATCH", R"({"b":2})"}, Case{"DELETE", std::nullopt}, Case{"POST", big}}) {
    SCOPED_TRACE(c.method);
    // The same two headers go with every case, so each handler can confirm they arrive unchanged
    // whatever the method.
    HttpRequest request{.method = c.method,
                        .url = fake.url("/r"),
                        .headers = {{"Content-Type", "application/json"}, {"X-Custom", "v"}},
                        .body = c.body};
    auto response = performHttp(request);
    ASSERT_TRUE(response) << response.error().message;
    EXPECT_EQ(response->status, 201);
    EXPECT_EQ(response->body, "reply to " + c.method);
    std::lock_guard lock(mutex);
    EXPECT_EQ(seen.method, c.method);
    EXPECT_EQ(seen.body, c.body.value_or(""));
    EXPECT_EQ(seen.contentType, "application/json");
    EXPECT_EQ(seen.custom, "v");
  }
}

TEST(PerformHttp, ErrorStatusIsAResponseNotAFailure) {
  FakeServer fake;
  fake.server().Get("/missing", [](const httplib::Request&, httplib::Response& res) {
    res.status = 503;
    res.set_content("<html>down</html>", "text/html");
  });
  fake.start();
  // A 503 with an HTML body comes back whole as a response; what the status means is left to the
  // caller.
  auto response = performHttp({.url = fake.url("/missing")});
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 503);
  EXPECT_EQ(response->body, "<html>down</html>");
}

TEST(PerformHttp, RefusedConnectionIsANetworkFailure) {
  const int port = unusedLoopbackPort();
  auto response = performHttp({.url = "http://127.0.0.1:" + std::to_string(port) + "/x"});
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().kind, HttpFailureKind::Network);
  EXPECT_FALSE(response.error().message.empty());
}

TEST(PerformHttp, OnlyHttpAndHttpsAreSpoken) {
  // The protocol restriction rejects file URLs, so no local file is read and the failure kind is
  // Network.
  auto response = performHttp({.url = "file:///etc/passwd"});
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().kind, HttpFailureKind::Network);
}

// A reply that never completes ends with a time-out instead of hanging, both
// when nothing arrives at all and when the reply stops half-way.
TEST(PerformHttp, StalledReplyTimesOut) {
  FakeServer fake;
  // The handler blocks until the server is released, so no byte of the reply ever arrives.
  fake.server().Get("/silent", [&](const httplib::Request&, httplib::Response&) { fake.holdUntilReleased(); });
  fake.server().Get("/half", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/json", [&](size_t, httplib::DataSink& sink) {
      // Eight bytes arrive and restart the stall clock, then nothing more comes; the 300 ms limit
      // must still end the request.
      sink.write("{\"data\":", 8);
      fake.holdUntilReleased();
      return false;
    });
  });
  fake.start();
  for (const char* path : {"/silent", "/half"}) {
    SCOPED_TRACE(path);
    auto response = performHttp({.url = fake.url(path), .stallTimeout = 300ms});
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().kind, HttpFailureKind::Timeout);
  }
}

TEST(PerformHttp, TotalTimeoutBoundsTheExchange) {
  FakeServer fake;
  fake.server().Get("/silent", [&](const httplib::Request&, httplib::Response&) { fake.holdUntilReleased(); });
  fake.start();
  // Stall checking is off here, so only curl's total limit can end the wait, and its time-out maps
  // to Timeout.
  auto response = performHttp({.url = fake.url("/silent"), .totalTimeout = 300ms, .stallTimeout = 0ms});
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().kind, HttpFailureKind::Timeout);
}

TEST(PerformHttp, CancelFromAnotherThreadAbortsTheRequestInFlight) {
  FakeServer fake;
  fake.server().Get("/silent", [&](const httplib::Request&, httplib::Response&) { fake.holdUntilReleased(); });
  fake.start();
  CancelToken token;
  std::thread canceller([&] {
    // Cancelling only once the handler holds the request makes the token fire while the exchange
    // is in flight, not before it starts.
    fake.waitUntilHeld();
    token.cancel();
  });
  // With no stall limit and no total limit, only the token can end this call.
  auto response = performHttp({.url = fake.url("/silent"), .stallTimeout = 0ms}, &token);
  canceller.join();
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().kind, HttpFailureKind::Cancelled);
}

TEST(PerformHttp, AlreadyCancelledTokenSendsNothing) {
  FakeServer fake;
  std::atomic<int> hits{0};
  fake.server().Get("/x", [&](const httplib::Request&, httplib::Response&) { ++hits; });
  fake.start();
  CancelToken token;
  token.cancel();
  auto response = performHttp({.url = fake.url("/x")}, &token);
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().kind, HttpFailureKind::Cancelled);
  // Stopping the server first ensures every handler that could have run has finished before hits
  // is read.
  fake.stop();
  EXPECT_EQ(hits.load(), 0);
}

// A reply longer than the cap is abandoned, whether its length is announced
// or it streams; a reply is read as sent: no compressed encoding is asked for
// or undone, so the cap counts what arrives.
TEST(PerformHttp, RepliesPastTheCapAreAbandonedAndNothingIsDecompressed) {
  FakeServer fake;
  // 2000 bytes against caps of 1999 and 2000 pin the boundary: a reply of exactly the cap is
  // accepted, one byte over is not.
  const std::string body(2000, 'a');
  std::atomic<bool> askedForEncoding{false};
  std::string authorization;
  std::mutex mutex;
  fake.server().Get("/sized", [&](const httplib::Request&, httplib::Response& res) { res.set_content(body, "text/plain"); });
  fake.server().Get("/streamed", [&](const httplib::Request&, httplib::Response& res) {
    // Sent in 100-byte chunks with no announced length, so only onBody's running count can catch
    // it: after 1900 bytes, 99 remain under a 1999 cap and the next chunk is refused.
    res.set_chunked_content_provider("text/plain", [&](size_t offset, httplib::DataSink& sink) {
      if (offset >= body.size()) {
        sink.done();
        return true;
      }
      sink.write(body.data() + offset, 100);
      return true;
    });
  });
  fake.server().Get("/encoded", [&](const httplib::Request& req, httplib::Response& res) {
    // Records whether curl asked for any encoding and which Authorization line it sent, then
    // claims gzip over plain text; the body must come back untouched.
    askedForEncoding = req.has_header("Accept-Encoding");
    std::lock_guard lock(mutex);
    authorization = req.get_header_value("Authorization");
    res.set_header("Content-Encoding", "gzip");
    res.set_content("not gzip at all", "application/json");
  });
  fake.start();

  for (const char* path : {"/sized", "/streamed"}) {
    SCOPED_TRACE(path);
    auto capped = performHttp({.url = fake.url(path), .maxResponseBytes = 1999});
    ASSERT_FALSE(capped);
    EXPECT_EQ(capped.error().kind, HttpFailureKind::TooLarge);
    auto whole = performHttp({.url = fake.url(path), .maxResponseBytes = 2000});
    ASSERT_TRUE(whole) << whole.error().message;
    EXPECT_EQ(whole->body, body);
  }

  const auto token = base::SecretBytes::fromText("tok-456");
  // This request also carries a bearer token, so the Authorization line can be checked to be built
  // from it.
  auto encoded = performHttp({.url = fake.url("/encoded"), .bearerToken = &token});
  ASSERT_TRUE(encoded) << encoded.error().message;
  EXPECT_EQ(encoded->body, "not gzip at all");
  EXPECT_FALSE(askedForEncoding.load());
  std::lock_guard lock(mutex);
  EXPECT_EQ(authorization, "Bearer tok-456");
}

}  // namespace
}  // namespace zelvora::api
