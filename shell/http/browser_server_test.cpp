// Browser mode over real loopback HTTP: the token guard, the content policy on
// every response, commands and server-sent events.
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
    server_->stop();
    thread_.join();
  }
  httplib::Headers withToken() const { return {{"X-Zelvora-Token", token_}}; }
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

TEST_F(BrowserServerTest, EveryRequestNeedsTheLaunchToken) {
  const std::pair<std::string, httplib::Headers> refused[] = {
      {"/", {}},
      {"/index.html", {}},
      {"/?token=" + std::string(64, '0'), {}},
      {"/?token=", {}},
      {"/__bridge/events", {}},
      {"/", {{"X-Zelvora-Token", token_.substr(1)}}},
      {"/", {{"Cookie", "zelvora_token=wrong"}}},
  };
  for (const auto& [path, headers] : refused) {
    auto res = client_->Get(path, headers);
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->status, 403) << path;
    EXPECT_EQ(res->get_header_value("Content-Security-Policy"), contentSecurityPolicy());
  }
  auto post = client_->Post("/__bridge/invoke", R"({"command":"session_state"})", "application/json");
  ASSERT_TRUE(post);
  EXPECT_EQ(post->status, 403);
  EXPECT_EQ(post->body.find("isAuthenticated"), std::string::npos);
}

TEST_F(BrowserServerTest, ServesThePageWithThePolicyAndMovesTheTokenIntoACookie) {
  auto res = client_->Get("/?token=" + token_);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_NE(res->body.find("id=\"root\""), std::string::npos);
  EXPECT_EQ(res->get_header_value("Content-Security-Policy"),
            "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; connect-src 'self' "
            "http://127.0.0.1:3001 " + std::string(PRODUCTION_API_ORIGIN) + "; img-src 'self' data:;");
  EXPECT_EQ(res->get_header_value_count("Content-Security-Policy"), 1U);
  const auto cookie = res->get_header_value("Set-Cookie");
  EXPECT_NE(cookie.find("zelvora_token=" + token_), std::string::npos);
  EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
  EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos);

  auto withCookie = client_->Get("/index.html", {{"Cookie", "other=1; zelvora_token=" + token_}});
  ASSERT_TRUE(withCookie);
  EXPECT_EQ(withCookie->status, 200);
  auto missing = client_->Get("/no/such/file.js", withToken());
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
  EXPECT_EQ(missing->get_header_value("Content-Security-Policy"), contentSecurityPolicy());
}

TEST_F(BrowserServerTest, InvokeAnswersWithTheRoutersEnvelope) {
  EXPECT_EQ(invoke("plugin:app|name", json::object()), json({{"ok", true}, {"value", "Zelvora"}}));
  EXPECT_EQ(invoke("session_state", json::object())["value"]["isAuthenticated"], false);
  const auto refused = invoke("plugin:shell|kill", {{"pid", 1}});
  EXPECT_EQ(refused["ok"], false);
  EXPECT_EQ(refused["error"]["code"], "PERMISSION_DENIED");
  EXPECT_EQ(invoke("nope", json::object())["error"]["code"], "UNKNOWN_COMMAND");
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
  EXPECT_NE(newLaunchToken(), newLaunchToken());
}

}  // namespace
}  // namespace zelvora::shell
