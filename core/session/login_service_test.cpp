// Signing in against the real development service, with and without a
// second factor, and what clearing the session does to the next call.
#include <gtest/gtest.h>

#include "core/api/testing/service_fixture.h"
#include "core/session/login.h"

namespace zelvora::session {
namespace {

using nlohmann::json;
using api::testing::PASSWORD;
using api::testing::ServiceIntegration;
using api::testing::totpNow;

TEST_F(ServiceIntegration, SignInWithPasswordAndSecondFactor) {
  createAccount("tek@ornek.com.tr");
  const std::string secret = createAccount("iki@ornek.com.tr", /*totp=*/true);
  ASSERT_FALSE(secret.empty());

  const auto body = [](const char* email, const char* password, std::string code = "") {
    return api::LoginBody{.email = email, .password = base::SecretBytes::fromText(password), .totpCode = code};
  };
  AuthState auth;
  auto signedIn = login(auth, body("tek@ornek.com.tr", PASSWORD));
  ASSERT_TRUE(signedIn) << signedIn.error().message();
  EXPECT_EQ((*auth.user())["email"], "tek@ornek.com.tr");
  EXPECT_TRUE(auth.isAuthenticated());
  // The token the session holds opens the service.
  EXPECT_TRUE(api::getMasterUnsealStatus(auth.accessToken().get()));

  auto wrong = api::login(body("tek@ornek.com.tr", "yanlis-parola"));
  ASSERT_FALSE(wrong);
  EXPECT_TRUE(wrong.error().isApiError());
  EXPECT_EQ(wrong.error().apiError().status, 401);
  EXPECT_FALSE(wrong.error().message().empty());  // the service's own text

  auto needsCode = api::login(body("iki@ornek.com.tr", PASSWORD));
  ASSERT_FALSE(needsCode);
  EXPECT_EQ(needsCode.error().code(), "AUTH_2FA_REQUIRED");

  auto withCode = api::login(body("iki@ornek.com.tr", PASSWORD, totpNow(secret)));
  ASSERT_TRUE(withCode) << withCode.error().code() << ": " << withCode.error().message();
  EXPECT_EQ(withCode->user["totp_enabled"], true);

  auth.clear();
  auto afterClear = api::getMasterUnsealStatus(auth.accessToken().get());
  ASSERT_FALSE(afterClear);
  EXPECT_EQ(afterClear.error().apiError().status, 401);
}

}  // namespace
}  // namespace zelvora::session
