// Browser mode over real loopback HTTP: who the bridge answers, the content
// policy on every response, commands and server-sent events.
#include "shell/http/browser_server.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <thread>

#include "shell/assets/content_policy.h"
#include "shell/permissions/main_window.h"
#include "shell/app/registrars.h"

namespace zelvora::shell {
namespace {

using nlohmann::json;

// Builds a real router with the main window's permissions and plug-ins over a data directory that
// does not exist, and adds a stub session_state. The server binds port 0 so each run gets a free
// port, and it serves on its own thread. The 10-second read timeout makes a stalled stream fail
// the test instead of hanging it.
class BrowserServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto set = PermissionSet::load(json::parse(mainWindowPermissionDocument()), ScopeDirs{"/nonexistent/data", {}, {}, {}});
    ASSERT_TRUE(set) << set.error();
    permissions_ = std::make_unique<PermissionSet>(std::move(*set));
    router_ = std::make_unique<Router>(*permissions_, 2);
    PluginEnvironment env;
    env.dirs.appData = "/nonexistent/data";
    env.events = &events_;
    registerPlugins(*router_, env);
    router_->add("session_state", [](const json&) -> CommandResult { return json{{"isAuthenticated", false}}; });
    token_ = newLaunchToken();
    server_ = std::make_unique<BrowserServer>(*router_, events_, token_);
    auto port = server_->bind({"127.0.0.1", 0});
    ASSERT_TRUE(port) << port.error();
    port_ = *port;
    thread_ = std::thread([this] { server_->run(); });
    client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
    client_->set_read_timeout(10, 0);
  }
  void TearDown() override {
    // stop() also ends any open event stream, so join() returns.
    server_->stop();
    thread_.join();
  }
  httplib::Headers withToken() const { return {{"X-Zelvora-Token", token_}}; }
  // Expects 200 for every command, because refusals come back inside the envelope, not as an HTTP
  // status.
  json invoke(const std::string& command, const json& args) {
    auto res = client_->Post("/__bridge/invoke", withToken(), json{{"command", command}, {"args", args}}.dump(),
                             "application/json");
    EXPECT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    return json::parse(res->body);
  }

  EventHub events_;
  std::unique_ptr<PermissionSet> permissions_;
  std::unique_ptr<Router> router_;
  std::string token_;
  std::unique_ptr<BrowserServer> server_;
  int port_ = 0;
  std::thread thread_;
  std::unique_ptr<httplib::Client> client_;
};

TEST_F(BrowserServerTest, TheBridgeAnswersOnlyThePageThatHoldsTheToken) {
  std::atomic<int> ran{0};
  router_->add("count", [&ran](const json&) -> CommandResult { return ++ran; });
  const auto own = "127.0.0.1:" + std::to_string(port_);
  // The same host on a neighbouring port is a different origin and must be refused.
  const auto other = "http://127.0.0.1:" + std::to_string(port_ + 1);
  const std::string body = R"({"command":"count"})";
  const httplib::Headers header = withToken();
  // Adds the valid token to a case's extra headers, so those cases fail for their other header
  // alone.
  auto plus = [&](httplib::Headers more) {
    more.insert(header.begin(), header.end());
    return more;
  };
  struct Case {
    std::string what;
    std::string path;
    httplib::Headers headers;
    std::string contentType;
    int status;
  } cases[] = {
      {"no token", "/__bridge/invoke", {}, "application/json", 403},
      {"the token in a cookie only", "/__bridge/invoke", {{"Cookie", "zelvora_token=" + token_}}, "application/json", 403},
      {"the token in the query only", "/__bridge/invoke?token=" + token_, {}, "application/json", 403},
      {"a wrong token", "/__bridge/invoke", {{"X-Zelvora-Token", token_.substr(1) + "0"}}, "application/json", 403},
      {"another loopback page", "/__bridge/invoke", plus({{"Origin", other}}), "application/json", 403},
      {"an opaque origin", "/__bridge/invoke", plus({{"Origin", "null"}}), "application/json", 403},
      {"another site", "/__bridge/invoke", plus({{"Sec-Fetch-Site", "cross-site"}}), "application/json", 403},
      {"a rebound name", "/__bridge/invoke", plus({{"Host", "evil.example:" + std::to_string(port_)}}), "application/json", 403},
      {"a text/plain body", "/__bridge/invoke", header, "text/plain", 415},
      {"a form body", "/__bridge/invoke", header, "application/x-www-form-urlencoded", 415},
      {"the page itself", "/__bridge/invoke",
       plus({{"Origin", "http://" + own}, {"Sec-Fetch-Site", "same-origin"}}), "application/json; charset=utf-8", 200},
      {"the page under localhost", "/__bridge/invoke",
       plus({{"Host", "localhost:" + std::to_string(port_)}, {"Origin", "http://localhost:" + std::to_string(port_)}}),
       "application/json", 200},
      {"a client without an Origin", "/__bridge/invoke", header, "application/json", 200},
  };
  // Each accepted call runs "count", so its value equals the number of calls accepted so far. ran
  // equal to accepted at the end shows that no refused request reached the router.
  int accepted = 0;
  for (const auto& c : cases) {
    auto res = client_->Post(c.path, c.headers, body, c.contentType);
    ASSERT_TRUE(res) << c.what;
    EXPECT_EQ(res->status, c.status) << c.what;
    // The policy must appear on refusals (403, 415) as well as on answers.
    EXPECT_EQ(res->get_header_value("Content-Security-Policy"), browserModeContentPolicy()) << c.what;
    if (c.status == 200) {
      EXPECT_EQ(json::parse(res->body)["value"], ++accepted) << c.what;
    }
  }
  EXPECT_EQ(ran.load(), accepted);
  // The event stream is the bridge too.
  for (const auto& headers : {httplib::Headers{}, httplib::Headers{{"Cookie", "zelvora_token=" + token_}}}) {
    // The token in the query or in a cookie alone must not open the event stream.
    auto res = client_->Get("/__bridge/events?token=" + token_, headers);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 403);
  }
}

TEST_F(BrowserServerTest, ServesThePageWithThePolicyAndNoCookie) {
  auto res = client_->Get("/?token=" + token_);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  // The "page itself" case above sends "application/json; charset=utf-8" and passes, because
  // mediaType drops parameters before comparing.
  EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_NE(res->body.find("id=\"root\""), std::string::npos);
  EXPECT_EQ(res->get_header_value("Content-Security-Policy"),
            "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; connect-src 'self' "
            "http://127.0.0.1:3001 " + std::string(PRODUCTION_API_ORIGIN) + "; img-src 'self' data:; "
            "frame-ancestors 'none';");
  // Exactly one policy header shows that secureHeaders ran once per response.
  EXPECT_EQ(res->get_header_value_count("Content-Security-Policy"), 1U);
  EXPECT_FALSE(res->has_header("Set-Cookie"));  // a cookie would reach every server on this host

  // The page's files hold nothing secret (a reload has no token in its address).
  auto plain = client_->Get("/index.html");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->status, 200);
  // The Host check applies to assets too, not only to the bridge.
  auto rebound = client_->Get("/index.html", {{"Host", "evil.example:" + std::to_string(port_)}});
  ASSERT_TRUE(rebound);
  EXPECT_EQ(rebound->status, 403);
  auto missing = client_->Get("/no/such/file.js");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
  // A 404 from the asset route gets the policy from the post-routing handler.
  EXPECT_EQ(missing->get_header_value("Content-Security-Policy"), browserModeContentPolicy());
}

TEST_F(BrowserServerTest, InvokeAnswersWithTheRoutersEnvelope) {
  EXPECT_EQ(invoke("plugin:app|name", json::object()), json({{"ok", true}, {"value", "Zelvora"}}));
  EXPECT_EQ(invoke("session_state", json::object())["value"]["isAuthenticated"], false);
  // A command the permissions refuse still gets HTTP 200, with ok false in the envelope.
  const auto refused = invoke("plugin:shell|kill", {{"pid", 1}});
  EXPECT_EQ(refused["ok"], false);
  EXPECT_EQ(refused["error"]["code"], "PERMISSION_DENIED");
  EXPECT_EQ(invoke("nope", json::object())["error"]["code"], "UNKNOWN_COMMAND");
  // Not JSON, an array, a missing "command" and an array "args" must each give 400.
  for (const auto* body : {"not json", "[]", R"({"args":{}})", R"({"command":"x","args":[1]})"}) {
    auto res = client_->Post("/__bridge/invoke", withToken(), body, "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 400) << body;
    EXPECT_EQ(json::parse(res->body)["error"]["code"], "INVALID_REQUEST");
  }
}

TEST_F(BrowserServerTest, PushesEventsAsServerSentEvents) {
  std::atomic<bool> received{false};
  std::string stream;
  std::thread reader([&] {
    httplib::Client sse("127.0.0.1", port_);
    sse.set_read_timeout(10, 0);
    sse.Get("/__bridge/events", withToken(), [&](const char* data, std::size_t size) {
      stream.append(data, size);
      // Keeps reading until the blank line that ends the session_changed frame has arrived;
      // returning false then ends the GET.
      if (stream.find("\n\n", stream.find("event: session_changed")) == std::string::npos) return true;
      received = true;
      return false;
    });
  });
  // The stream subscribes when the request arrives; keep emitting until it has.
  for (int i = 0; i < 500 && !received; ++i) {
    events_.emit("session_changed", {{"isAuthenticated", true}, {"user", {{"email", "ş@x.tr"}}}});
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  reader.join();
  ASSERT_TRUE(received);
  // The frame must be byte-exact, with "ş" in raw UTF-8 because the dump keeps non-ASCII text.
  EXPECT_NE(stream.find("event: session_changed\ndata: {\"isAuthenticated\":true,\"user\":{\"email\":\"ş@x.tr\"}}\n\n"),
            std::string::npos)
      << stream;
}

TEST(ListenAddressTest, OnlyLoopbackAddressesAreAccepted) {
  struct Case {
    std::string text;
    bool ok;
  } cases[] = {
      {"127.0.0.1:1420", true}, {"localhost:1420", true}, {"[::1]:8080", true}, {"127.0.0.1:0", true},
      {"0.0.0.0:1420", false},  {"192.168.1.5:80", false}, {"example.com:80", false}, {"127.0.0.1:99999", false},
      {"127.0.0.1:", false},    {"1420", false},           {"127.0.0.1.evil.com:80", false},
  };
  for (const auto& c : cases) EXPECT_EQ(parseListenAddress(c.text).has_value(), c.ok) << c.text;
  EXPECT_EQ(newLaunchToken().size(), 64U);
  // Two fresh tokens must differ.
  EXPECT_NE(newLaunchToken(), newLaunchToken());
}

}  // namespace
}  // namespace zelvora::shell
