#include "core/session/auth_state.h"

#include <gtest/gtest.h>

#include <thread>

#include "core/api/api_fetch.h"
#include "core/api/testing/fake_server.h"
#include "core/session/login.h"

namespace zelvora::session {
namespace {

using nlohmann::json;

const json USER = {{"id", "usr_01J0000000000000000000000A"}, {"email", "ayse@ornek.com.tr"}, {"name", "Ayşe"},
                   {"role", "owner"}, {"totp_enabled", false}};
const json ACCOUNT = {{"id", "acc_01J0000000000000000000000A"}, {"account_type", "accountant"},
                      {"display_name", "Yılmaz SMMM"}, {"density_mode", "comfort"}, {"locale", "tr"}};

TEST(AuthState, SessionIsSetAndClearedWholeAndNeverShowsTheToken) {
  AuthState auth;
  EXPECT_EQ(auth.publicState(), (json{{"isAuthenticated", false}, {"user", nullptr}, {"account", nullptr}}));
  EXPECT_EQ(auth.accessToken(), nullptr);

  auth.setSession(base::SecretBytes::fromText("secret-token-xyz"), USER, ACCOUNT);
  EXPECT_TRUE(auth.isAuthenticated());
  EXPECT_EQ(auth.publicState(), (json{{"isAuthenticated", true}, {"user", USER}, {"account", ACCOUNT}}));
  EXPECT_EQ(auth.publicState().dump().find("secret-token-xyz"), std::string::npos);
  ASSERT_NE(auth.accessToken(), nullptr);
  EXPECT_EQ(base::revealText(*auth.accessToken()), "secret-token-xyz");

  base::testing::resetReleaseProbe();
  auth.clear();
  EXPECT_FALSE(auth.isAuthenticated());
  EXPECT_EQ(auth.accessToken(), nullptr);
  EXPECT_EQ(auth.user(), std::nullopt);
  EXPECT_EQ(auth.account(), std::nullopt);
  EXPECT_TRUE(base::testing::lastReleasedWasZero());
  EXPECT_EQ(base::testing::lastReleasedSize(), std::string_view("secret-token-xyz").size());
}

// A request still in flight keeps its token usable; the bytes are zeroed when
// it lets go, not left behind.
TEST(AuthState, TokenInUseOutlivesClearAndIsZeroedWhenReleased) {
  AuthState auth;
  auth.setSession(base::SecretBytes::fromText("in-flight-token"), USER, ACCOUNT);
  auto held = auth.accessToken();
  base::testing::resetReleaseProbe();
  auth.clear();
  EXPECT_EQ(base::revealText(*held), "in-flight-token");
  EXPECT_FALSE(base::testing::lastReleasedWasZero());  // still in use
  held.reset();
  EXPECT_TRUE(base::testing::lastReleasedWasZero());
  EXPECT_EQ(base::testing::lastReleasedSize(), std::string_view("in-flight-token").size());
}

TEST(AuthState, ListenersSeeEveryChangeInOrderUntilUnsubscribed) {
  AuthState auth;
  std::mutex mutex;
  std::vector<bool> seen;
  const auto id = auth.subscribe([&](const json& state) {
    EXPECT_FALSE(state.contains("accessToken"));
    std::lock_guard lock(mutex);
    seen.push_back(state["isAuthenticated"].get<bool>());
  });

  // Changes from several threads: whatever the interleaving, the listener's
  // last view is the final state.
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&auth, t] {
      for (int i = 0; i < 25; ++i) {
        if ((i + t) % 2 == 0) {
          auth.setSession(base::SecretBytes::fromText("t"), USER, ACCOUNT);
        } else {
          auth.clear();
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  {
    std::lock_guard lock(mutex);
    ASSERT_EQ(seen.size(), 100u);
    EXPECT_EQ(seen.back(), auth.isAuthenticated());
  }

  auth.unsubscribe(id);
  auth.clear();
  std::lock_guard lock(mutex);
  EXPECT_EQ(seen.size(), 100u);
}

// Sign-in against a scripted service (the real one is exercised in the
// integration tests): what goes out, and what a malformed reply does.
class LoginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_.server().Post("/v1/auth/login", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      ++hits_;
      sentBody_ = json::parse(req.body);
      res.status = status_;
      res.set_content(reply_.dump(), "application/json");
    });
    fake_.start();
    api::setApiBaseUrl(fake_.url("/v1"));
  }
  void TearDown() override {
    api::setApiBaseUrl(std::nullopt);
    fake_.stop();
  }
  void answer(int status, json reply) {
    std::lock_guard lock(mutex_);
    status_ = status;
    reply_ = std::move(reply);
  }

  api::testing::FakeServer fake_;
  std::mutex mutex_;
  int hits_ = 0;
  json sentBody_;
  int status_ = 200;
  json reply_;
};

const json LOGIN_REPLY = {{"access_token", "tok-abc"}, {"expires_in", 3600}, {"user", USER},
                          {"account", ACCOUNT},       {"is_admin", false},  {"refresh_token", "refresh-xyz"}};

TEST_F(LoginTest, FillsTheSessionAndLeavesOutAnEmptyTwoFactorCode) {
  answer(200, LOGIN_REPLY);
  AuthState auth;
  auto signedIn = login(auth, {.email = "ayse@ornek.com.tr", .password = base::SecretBytes::fromText("Parola-1")});
  ASSERT_TRUE(signedIn) << signedIn.error().message();
  EXPECT_EQ(auth.publicState(), (json{{"isAuthenticated", true}, {"user", USER}, {"account", ACCOUNT}}));
  EXPECT_EQ(base::revealText(*auth.accessToken()), "tok-abc");
  std::lock_guard lock(mutex_);
  EXPECT_EQ(sentBody_, (json{{"email", "ayse@ornek.com.tr"}, {"password", "Parola-1"}}));
}

TEST_F(LoginTest, FailuresLeaveTheSessionAlone) {
  AuthState auth;
  struct Case {
    const char* name;
    std::string email;
    std::string totpCode;
    int status;
    json reply;
    std::string code;
    int expectedHits;
  };
  const std::string good = "ayse@ornek.com.tr";
  json missingIsAdmin = LOGIN_REPLY;
  missingIsAdmin.erase("is_admin");
  const Case cases[] = {
      {"domain without a dot is refused before sending", "a@b", "", 200, LOGIN_REPLY, "VALIDATION_ERROR", 0},
      {"five-digit code is refused before sending", good, "12345", 200, LOGIN_REPLY, "VALIDATION_ERROR", 0},
      {"two-factor required", good, "", 401,
       {{"error", {{"code", "AUTH_2FA_REQUIRED"}, {"message", "İki faktörlü doğrulama gerekli"}}}},
       "AUTH_2FA_REQUIRED", 1},
      {"reply without is_admin", good, "", 200, missingIsAdmin, "API_RESPONSE_INVALID", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    answer(c.status, c.reply);
    {
      std::lock_guard lock(mutex_);
      hits_ = 0;
    }
    auto signedIn =
        login(auth, {.email = c.email, .password = base::SecretBytes::fromText("Parola-1"), .totpCode = c.totpCode});
    ASSERT_FALSE(signedIn);
    EXPECT_EQ(signedIn.error().code(), c.code);
    EXPECT_FALSE(auth.isAuthenticated());
    EXPECT_EQ(auth.accessToken(), nullptr);
    std::lock_guard lock(mutex_);
    EXPECT_EQ(hits_, c.expectedHits);
  }
}

}  // namespace
}  // namespace zelvora::session
