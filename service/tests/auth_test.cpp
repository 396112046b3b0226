// Sign-in, TOTP, token lifetime and the sign-in rate limit, over HTTP.
#include <gtest/gtest.h>

#include <set>

#include "service/auth/totp.h"
#include "service/common/codec.h"
#include "service/storage/database.h"
#include "service/tests/test_service.h"

namespace zelvora::service::testing {
namespace {

using nlohmann::json;
using std::chrono::seconds;

// The configured 3600 s lifetime is echoed as expires_in, and the database holds only a digest of
// the token.
TEST(SignIn, AnswersTheLoginResponseAndStoresOnlyTheTokensHash) {
  ServiceOptions options;
  options.tokenLifetimeSeconds = 3600;
  TestService svc(options);
  const auto ids = svc.createAccount("Muhasebe@Ornek.com.tr");
  // The address is matched without regard to case.
  auto reply = svc.post("/v1/auth/login", {{"email", "muhasebe@ornek.com.tr"}, {"password", "parola-123"}});
  ASSERT_EQ(reply.status, 200) << reply.raw;
  const auto& body = reply.body;
  const std::string token = body["access_token"];
  EXPECT_GE(token.size(), 43U);
  EXPECT_EQ(body["expires_in"], 3600);
  EXPECT_EQ(body["is_admin"], false);
  EXPECT_EQ(body["user"]["id"], ids.userId);
  EXPECT_EQ(body["user"]["role"], "owner");
  EXPECT_EQ(body["user"]["totp_enabled"], false);
  EXPECT_EQ(body["account"]["id"], ids.accountId);
  EXPECT_EQ(body["account"]["account_type"], "accountant");
  // The login response carries no refresh token at all.
  EXPECT_FALSE(body.contains("refresh_token"));

  // Looks straight into the database. The single access_tokens row holds the SHA-256 hex of the
  // token, and looking up the raw token finds no row. The ASSERT inside the lambda returns only
  // from the lambda.
  svc.service().database().transaction([&](Connection& conn) {
    auto stmt = conn.query("SELECT token_hash FROM access_tokens");
    ASSERT_TRUE(stmt.step());
    EXPECT_EQ(stmt.text(0), sha256Hex(token));
    EXPECT_EQ(conn.query("SELECT 1 FROM access_tokens WHERE token_hash = ?", token).step(), false);
  });
}

// A wrong password and an unknown address get the same status, code and message. The reply
// therefore does not show whether the address has an account.
TEST(SignIn, WrongPasswordAndUnknownAddressAnswerTheSame401) {
  TestService svc;
  svc.createAccount("muhasebe@ornek.com.tr");
  for (const auto& [email, password] : {std::pair{"muhasebe@ornek.com.tr", "yanlis-parola"},
                                        std::pair{"kimse@ornek.com.tr", "parola-123"}}) {
    auto reply = svc.post("/v1/auth/login", {{"email", email}, {"password", password}});
    EXPECT_EQ(reply.status, 401) << email;
    EXPECT_EQ(envelopeCode(reply), "AUTH_INVALID_CREDENTIALS");
    EXPECT_EQ(reply.body["error"]["message"], "E-posta adresi veya parola hatalı.");
  }
}

TEST(SignIn, TotpAccountsNeedAFreshCode) {
  TestService svc;
  const auto ids = svc.createAccount("iki@ornek.com.tr", "parola-123", true);
  // The account's TOTP secret is handed out in base32. totpCode takes the decoded raw bytes.
  const auto secret = *base32Decode(*ids.totpSecret);
  const json credentials = {{"email", "iki@ornek.com.tr"}, {"password", "parola-123"}};
  auto withCode = [&](const std::string& code) {
    json body = credentials;
    body["totp_code"] = code;
    return svc.post("/v1/auth/login", body);
  };

  auto noCode = svc.post("/v1/auth/login", credentials);
  EXPECT_EQ(noCode.status, 401);
  EXPECT_EQ(envelopeCode(noCode), "AUTH_2FA_REQUIRED");

  const auto step = totpStep(svc.clock().now());
  // Picks a code that surely differs from the valid one: 111111 if the valid code happens to be
  // 000000, else 000000.
  const std::string wrong = totpCode(secret, step) == "000000" ? "111111" : "000000";
  auto bad = withCode(wrong);
  EXPECT_EQ(envelopeCode(bad), "AUTH_2FA_INVALID");
  EXPECT_EQ(bad.status, 401);

  auto good = withCode(totpCode(secret, step));
  ASSERT_EQ(good.status, 200) << good.raw;
  EXPECT_EQ(good.body["user"]["totp_enabled"], true);

  // The same code does not work twice; the next step's code does.
  EXPECT_EQ(envelopeCode(withCode(totpCode(secret, step))), "AUTH_2FA_INVALID");
  // One step later the clock is at step + 1, and the code for that step is accepted.
  svc.clock().advance(seconds(TOTP_STEP_SECONDS));
  EXPECT_EQ(withCode(totpCode(secret, step + 1)).status, 200);
  // A code two steps old is outside the drift window.
  svc.clock().advance(seconds(2 * TOTP_STEP_SECONDS));
  EXPECT_EQ(envelopeCode(withCode(totpCode(secret, step))), "AUTH_2FA_INVALID");
}

// A token still works at 599 s and fails at exactly 600 s, so it expires at the moment its
// lifetime ends.
TEST(SignIn, TokensExpireAfterTheirLifetime) {
  ServiceOptions options;
  options.tokenLifetimeSeconds = 600;
  TestService svc(options);
  const auto token = svc.signedInAccount();
  svc.clock().advance(seconds(599));
  EXPECT_EQ(svc.get("/v1/backup-jobs", token).status, 200);
  svc.clock().advance(seconds(1));
  auto expired = svc.get("/v1/backup-jobs", token);
  EXPECT_EQ(expired.status, 401);
  EXPECT_EQ(envelopeCode(expired), "AUTH_TOKEN_INVALID");
}

TEST(SignIn, EveryRouteButTheFewPublicOnesNeedsAToken) {
  TestService svc;
  // Walk the router's own table, so a route added later is covered without
  // anyone remembering to list it here.
  std::set<std::string> publicRoutes;
  int guarded = 0;
  for (const auto& route : svc.service().routes()) {
    if (route.access == Access::Public) {
      publicRoutes.insert(route.method + " " + route.pattern);
      continue;
    }
    ++guarded;
    std::string path = route.pattern;
    // Replaces each ":name" segment with "x", so "/a/:id/b" becomes "/a/x/b". A segment at the end
    // runs to path.size(). The search restarts at `at` because the replacement shortens the
    // string.
    for (std::size_t at = path.find(':'); at != std::string::npos; at = path.find(':', at)) {
      const auto end = path.find('/', at);
      path.replace(at, (end == std::string::npos ? path.size() : end) - at, "x");
    }
    // With no token the answer is AUTH_REQUIRED, and with a malformed one it is
    // AUTH_TOKEN_INVALID. Both get 401 rather than a not-found for the "x" ids, so authentication
    // is checked before the route runs.
    for (const std::string token : {"", "not-a-token"}) {
      auto reply = svc.call(route.method, path, json::object(), token);
      EXPECT_EQ(reply.status, 401) << route.method << " " << route.pattern << " token=" << token;
      EXPECT_EQ(envelopeCode(reply), token.empty() ? "AUTH_REQUIRED" : "AUTH_TOKEN_INVALID") << route.pattern;
    }
  }
  // Requiring more than 20 guarded routes stops the loop from passing trivially if the table were
  // empty or nearly all public.
  EXPECT_GT(guarded, 20);
  // Signing in, the preset catalogue and the update check are all a caller
  // without an account may reach; anything more is a hole.
  EXPECT_EQ(publicRoutes, (std::set<std::string>{"POST /v1/auth/login", "GET /v1/backup-jobs/presets",
                                                  "GET /v1/desktop/update/:target/:arch/:current_version",
                                                  "GET /v1/desktop/packages/:target/:arch/:version/:file"}));
  EXPECT_EQ(svc.get("/v1/backup-jobs/presets").status, 200);
  // The update check answers 204 without any token.
  EXPECT_EQ(svc.get("/v1/desktop/update/windows/x86_64/0.1.0").status, 204);
}

TEST(SignIn, RepeatedFailuresForOneAddressAreRateLimited) {
  ServiceOptions options;
  options.loginMaxFailures = 3;
  options.loginWindowSeconds = 900;
  TestService svc(options);
  svc.createAccount("hedef@ornek.com.tr");
  svc.createAccount("diger@ornek.com.tr");
  const json wrong = {{"email", "hedef@ornek.com.tr"}, {"password", "yanlis"}};
  const json right = {{"email", "hedef@ornek.com.tr"}, {"password", "parola-123"}};

  // A success clears the count.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(svc.post("/v1/auth/login", wrong).status, 401);
  EXPECT_EQ(svc.post("/v1/auth/login", right).status, 200);
  // Three failures one minute apart, at 60, 120 and 180 s after the success.
  for (int i = 0; i < 3; ++i) {
    svc.clock().advance(seconds(60));
    EXPECT_EQ(svc.post("/v1/auth/login", wrong).status, 401);
  }
  // Locked even with the right password, until the oldest of the three
  // failures (two minutes before the last) leaves the 15-minute window.
  auto limited = svc.post("/v1/auth/login", right);
  EXPECT_EQ(limited.status, 429);
  EXPECT_EQ(envelopeCode(limited), "AUTH_RATE_LIMITED");
  // Worked example: the oldest of the three failures is at t = 60 s and now is t = 180 s. It
  // leaves the 900 s window at 60 + 900 = 960, which is 780 s from now. The Retry-After header
  // carries the same number.
  EXPECT_EQ(limited.body["error"]["details"]["retry_after_seconds"], 780);
  EXPECT_EQ(limited.headers.find("Retry-After")->second, "780");
  // Other addresses are not affected.
  EXPECT_EQ(svc.post("/v1/auth/login", {{"email", "diger@ornek.com.tr"}, {"password", "parola-123"}}).status, 200);

  // The lock holds one second before the computed moment and is gone exactly at it.
  svc.clock().advance(seconds(779));
  EXPECT_EQ(svc.post("/v1/auth/login", right).status, 429);
  svc.clock().advance(seconds(1));
  EXPECT_EQ(svc.post("/v1/auth/login", right).status, 200);
}

}  // namespace
}  // namespace zelvora::service::testing
