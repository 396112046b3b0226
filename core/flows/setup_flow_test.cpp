#include "core/flows/setup_flow.h"

#include <gtest/gtest.h>

#include "core/api/testing/fake_server.h"
#include "core/crypto/encoding.h"
#include "core/flows/flow_test_support.h"
#include "core/flows/live_services.h"

namespace zelvora::flows {
namespace {

using nlohmann::json;
using testing::refusal;

base::SecretBytes secret(const char* text) { return base::SecretBytes::fromText(text); }

// A scripted service for the replies the development service never gives on
// demand (a 401 in the middle of setup, an upload refused as already set).
struct Fake {
  std::string account = "acc_01";
  bool token = false;
  std::function<ApiResult<void>(const api::LoginBody&)> signIn = [](const api::LoginBody&) -> ApiResult<void> {
    return {};
  };
  ApiResult<std::optional<api::MasterKdf>> kdf = std::optional<api::MasterKdf>();
  std::string salt = crypto::encodeBase64(std::vector<std::uint8_t>(16, 7));
  std::function<ApiResult<void>(const std::string&)> upload = [](const std::string&) -> ApiResult<void> {
    return {};
  };
  std::function<RepoResult()> init = [] {
    return RepoResult(vault::ResolvedRepoPaths{"/d/configs/acc_01.config", "/d/repo/acc_01"});
  };
  std::vector<std::string> uploads;
  std::vector<std::string> codesSent;
  int paramsCalls = 0;

  FlowServices services() {
    FlowServices s;
    s.signIn = [this](const api::LoginBody& body) {
      codesSent.push_back(body.totpCode);
      auto result = signIn(body);
      if (result) token = true;
      return result;
    };
    s.hasAccessToken = [this] { return token; };
    s.accountId = [this] { return token ? std::optional<std::string>(account) : std::nullopt; };
    s.clearSession = [this] { token = false; };
    s.getAccountMasterKdf = [this] { return kdf; };
    s.getAccountMasterKdfParams = [this]() -> ApiResult<api::MasterKdfParams> {
      ++paramsCalls;
      return api::MasterKdfParams{.salt = salt, .params = json::object()};
    };
    s.setAccountMasterKdf = [this](const std::string& b64) {
      uploads.push_back(b64);
      return upload(b64);
    };
    s.initLocalRepo = [this](const std::string&, const base::SecretBytes& password) {
      EXPECT_EQ(password.size(), 43u);
      return init();
    };
    return s;
  }
};

struct SetupTest : ::testing::Test {
  Fake fake;
  vault::RepoState vault;
  std::unique_ptr<SetupFlow> flow;

  SetupFlow& make() {
    flow = std::make_unique<SetupFlow>(fake.services(), vault);
    return *flow;
  }
  SetupState state() { return flow->state().state; }
  // Signed in and at the recovery key screen; gives the key shown.
  std::string toRecoveryKey() {
    make().enter();
    EXPECT_TRUE(flow->signIn("ayse@ornek.com.tr", secret("giris"), ""));
    auto r = flow->submitMasterPassword(secret("abcdefghijkl"), secret("abcdefghijkl"));
    EXPECT_TRUE(r && r->state.screen() == SetupScreen::RecoveryKey);
    return r ? r->toJson()["state"]["recoveryKey"].get<std::string>() : "";
  }
};

TEST_F(SetupTest, StageAtEntry) {
  EXPECT_EQ(make().enter()->state.stage, SetupStage::Login);
  fake.token = true;
  EXPECT_EQ(make().enter()->state.stage, SetupStage::MasterKey);
  ASSERT_TRUE(vault.setMasterKey(base::SecretBytes(32), secret("p")));
  EXPECT_EQ(make().enter()->state.stage, SetupStage::RepoInit);
}

TEST_F(SetupTest, SignInDecidesByTheKeyRecord) {
  struct Case {
    const char* name;
    ApiResult<std::optional<api::MasterKdf>> kdf;
    SetupStage stage;
    std::optional<Route> navigate;
    std::optional<ErrorRef> error;
    bool signedIn;
  };
  const Case cases[] = {
      {"new account", std::optional<api::MasterKdf>(), SetupStage::MasterKey, std::nullopt, std::nullopt, true},
      {"setup done elsewhere", std::optional(api::MasterKdf{.salt = "x", .params = {}, .recoveryKeySealed = "y"}),
       SetupStage::Login, Route::Dashboard, std::nullopt, true},
      {"401", std::unexpected(refusal(401, "AUTH_UNAUTHORIZED")), SetupStage::Login, std::nullopt,
       ErrorRef::ofKey("desktop.setup.errorGeneric"), false},
      {"500", std::unexpected(refusal(500, "INTERNAL")), SetupStage::Login, std::nullopt,
       ErrorRef::ofKey("desktop.setup.errorGeneric"), true},
  };
  for (const auto& c : cases) {
    fake = Fake{};
    fake.kdf = c.kdf;
    make().enter();
    auto r = flow->signIn("ayse@ornek.com.tr", secret("giris"), "");
    ASSERT_TRUE(r) << c.name;
    EXPECT_EQ(r->state.stage, c.stage) << c.name;
    EXPECT_EQ(r->navigate, c.navigate) << c.name;
    EXPECT_EQ(r->state.loginError, c.error) << c.name;
    EXPECT_EQ(fake.token, c.signedIn) << c.name;
    EXPECT_FALSE(r->state.signingIn) << c.name;
  }
}

TEST_F(SetupTest, MasterPasswordRulesAreCheckedBeforeAnyRequest) {
  fake.token = true;
  make().enter();
  // 11 characters, counted as the page counts them: "ş" is one.
  auto s = flow->submitMasterPassword(secret("\xC5\x9F" "bcdefghijk"), secret("\xC5\x9F" "bcdefghijk"))->state;
  EXPECT_EQ(s.masterError, ErrorRef::ofKey("desktop.setup.masterTooShort"));
  s = flow->submitMasterPassword(secret("abcdefghijkl"), secret("abcdefghijkm"))->state;
  EXPECT_EQ(s.masterError, ErrorRef::ofKey("desktop.setup.masterMismatch"));
  EXPECT_EQ(fake.paramsCalls, 0);
  auto r = flow->submitMasterPassword(secret("abcdefghijkl"), secret("abcdefghijkl"));
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->state.masterError);
  EXPECT_EQ(r->state.screen(), SetupScreen::RecoveryKey);
  EXPECT_EQ(r->toJson()["state"]["recoveryKey"].get<std::string>().size(), 64u);
  EXPECT_TRUE(vault.hasMasterKey());
}

TEST_F(SetupTest, ContinueNeedsTheAcknowledgementAndUploadsOnce) {
  toRecoveryKey();
  auto s = flow->continueFromRecoveryKey(false)->state;
  EXPECT_EQ(s.screen(), SetupScreen::RecoveryKey);
  EXPECT_TRUE(fake.uploads.empty());
  auto r = flow->continueFromRecoveryKey(true);
  EXPECT_EQ(r->state.stage, SetupStage::RepoInit);
  ASSERT_EQ(fake.uploads.size(), 1u);
  EXPECT_EQ(fake.uploads[0].size(), 84u);
  EXPECT_TRUE(r->toJson()["state"]["recoveryKey"].is_null());
}

TEST_F(SetupTest, AlreadySetElsewhereLocksTheVaultAndGoesToUnlock) {
  fake.upload = [](const std::string&) -> ApiResult<void> { return std::unexpected(refusal(409, "MASTER_KDF_ALREADY_SET")); };
  toRecoveryKey();
  auto r = flow->continueFromRecoveryKey(true);
  EXPECT_EQ(r->navigate, Route::Dashboard);
  EXPECT_FALSE(vault.hasMasterKey());
  EXPECT_FALSE(r->state.uploadError);
}

// A 401 during the upload: the sign-in form comes back with the e-mail and the
// two-factor field as they were, and the same account sees the same key.
TEST_F(SetupTest, ExpiredSessionDuringTheUploadKeepsTheFormAndTheKey) {
  fake.signIn = [](const api::LoginBody& body) -> ApiResult<void> {
    if (body.totpCode.empty()) return std::unexpected(refusal(401, api::AUTH_2FA_REQUIRED));
    return {};
  };
  make().enter();
  auto asked = flow->signIn("ayse@ornek.com.tr", secret("giris"), "");
  EXPECT_TRUE(asked->state.twoFactorShown);
  EXPECT_EQ(asked->state.loginError, ErrorRef::ofKey("desktop.setup.errorTwoFa"));
  ASSERT_EQ(flow->signIn("ayse@ornek.com.tr", secret("giris"), "123456")->state.stage, SetupStage::MasterKey);
  const std::string shown =
      flow->submitMasterPassword(secret("abcdefghijkl"), secret("abcdefghijkl"))->toJson()["state"]["recoveryKey"];

  fake.upload = [](const std::string&) -> ApiResult<void> { return std::unexpected(refusal(401, "AUTH_UNAUTHORIZED")); };
  auto s = flow->continueFromRecoveryKey(true)->state;
  flow->sessionChanged(std::nullopt);  // the session's listeners hear of the flow's own sign-out
  s = state();
  EXPECT_EQ(s.stage, SetupStage::Login);
  EXPECT_EQ(s.loginError, ErrorRef::ofKey("desktop.setup.uploadUnauthorized"));
  EXPECT_EQ(s.email, "ayse@ornek.com.tr");
  EXPECT_TRUE(s.twoFactorShown);
  EXPECT_TRUE(s.toJson()["recoveryKey"].is_null());  // nobody is signed in to see it
  EXPECT_FALSE(fake.token);
  EXPECT_TRUE(vault.hasMasterKey());

  fake.upload = [](const std::string&) -> ApiResult<void> { return {}; };
  auto again = flow->signIn("ayse@ornek.com.tr", secret("giris"), "654321");
  EXPECT_EQ(again->state.screen(), SetupScreen::RecoveryKey);
  EXPECT_EQ(again->toJson()["state"]["recoveryKey"], shown);
  EXPECT_EQ(fake.codesSent.back(), "654321");
}

TEST_F(SetupTest, ADifferentAccountAfterAnInterruptionStartsOverAtTheMasterPassword) {
  fake.upload = [](const std::string&) -> ApiResult<void> { return std::unexpected(refusal(401, "AUTH_UNAUTHORIZED")); };
  toRecoveryKey();
  flow->continueFromRecoveryKey(true);
  fake.account = "acc_02";
  auto r = flow->signIn("baska@ornek.com.tr", secret("giris"), "");
  EXPECT_EQ(r->state.screen(), SetupScreen::MasterPassword);
  EXPECT_TRUE(r->toJson()["state"]["recoveryKey"].is_null());
  EXPECT_FALSE(vault.hasMasterKey());
}

// A sign-out before the upload: the recovery key is nobody's to see, and the
// next account starts from its own master password.
TEST_F(SetupTest, SignOutDropsTheKeysAndTheForm) {
  toRecoveryKey();
  fake.token = false;
  vault.lock();  // what the sign-out does to the vault
  flow->sessionChanged(std::nullopt);
  auto s = state();
  EXPECT_EQ(s.stage, SetupStage::Login);
  EXPECT_FALSE(s.recoveryKey);
  EXPECT_TRUE(s.email.empty());
  EXPECT_TRUE(base::testing::lastReleasedWasZero());

  fake.account = "acc_02";
  fake.token = true;
  flow->sessionChanged("acc_02");
  auto entered = flow->enter();
  EXPECT_EQ(entered->state.screen(), SetupScreen::MasterPassword);
  EXPECT_TRUE(entered->toJson()["state"]["recoveryKey"].is_null());
}

TEST_F(SetupTest, OtherUploadFailuresShowTheirText) {
  toRecoveryKey();
  fake.upload = [](const std::string&) -> ApiResult<void> {
    return std::unexpected(refusal(500, "INTERNAL", "Sunucu hatası"));
  };
  EXPECT_EQ(flow->continueFromRecoveryKey(true)->state.uploadError, ErrorRef::ofText("Sunucu hatası"));
  fake.upload = [](const std::string&) -> ApiResult<void> { return std::unexpected(api::ApiFailure::network("reset")); };
  EXPECT_EQ(flow->continueFromRecoveryKey(true)->state.uploadError, ErrorRef::ofKey("desktop.setup.uploadGeneric"));
}

TEST_F(SetupTest, RepositoryFailuresKeepTheWizardAtItsStep) {
  toRecoveryKey();
  flow->continueFromRecoveryKey(true);
  fake.init = [] {
    return RepoResult(std::unexpected(
        vault::VaultError::fromKopia(kopia::KopiaError::make(kopia::KOPIA_REPO_INIT_FAILED, "x"))));
  };
  auto s = flow->initRepository()->state;
  EXPECT_EQ(s.stage, SetupStage::RepoInit);
  EXPECT_EQ(s.repoError, ErrorRef::ofKey("desktop.setup.repoInitFailed"));
  fake.init = [] { return RepoResult(std::unexpected(vault::VaultError::make(vault::VAULT_IO_ERROR, "disk"))); };
  EXPECT_EQ(flow->initRepository()->state.repoError, ErrorRef::ofKey("desktop.setup.repoInitGeneric"));
  fake.init = [] { return RepoResult(vault::ResolvedRepoPaths{"/d/configs/acc_01.config", "/d/repo/acc_01"}); };
  auto r = flow->initRepository();
  EXPECT_EQ(r->navigate, Route::Dashboard);
  EXPECT_EQ(vault.configFile(), "/d/configs/acc_01.config");
  EXPECT_TRUE(vault.repoInitialized());
}

TEST_F(SetupTest, CommandsTheScreenDoesNotOfferAreRefused) {
  make().enter();
  for (auto refused : {flow->initRepository(), flow->continueFromRecoveryKey(true),
                       flow->submitMasterPassword(secret("abcdefghijkl"), secret("abcdefghijkl"))}) {
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, FLOW_WRONG_STEP);
    EXPECT_EQ(refused.error().kind, base::ErrorKind::Local);
  }
  EXPECT_EQ(state().stage, SetupStage::Login);
  EXPECT_EQ(fake.paramsCalls, 0);
}

// Sign-in through the real service client against a scripted server: what
// the alert line shows for each way a sign-in can fail.
TEST(SetupSignIn, AlertLineFollowsTheFailuresCodeAndKind) {
  api::testing::FakeServer server;
  std::mutex mutex;
  int status = 0;
  std::string body;
  std::string type;
  server.server().Post("/v1/auth/login", [&](const httplib::Request&, httplib::Response& res) {
    std::lock_guard lock(mutex);
    res.status = status;
    res.set_content(body, type);
  });
  server.start();
  api::setApiBaseUrl(server.url("/v1"));

  struct Case {
    const char* name;
    int status;
    std::string body;
    std::string type;
    std::string email;
    ErrorRef shown;
    bool twoFactor;
  };
  const Case cases[] = {
      {"a proxy's HTML error page", 502, "<html><body>502 Bad Gateway</body></html>", "text/html", "ayse@ornek.com.tr",
       ErrorRef::ofKey("desktop.setup.errorGeneric"), false},
      {"the service's own validation refusal", 400,
       R"({"error":{"code":"VALIDATION_ERROR","message":"E-posta adresi geçersiz","request_id":"r1"}})",
       "application/json", "ayse@ornek.com.tr", ErrorRef::ofText("E-posta adresi geçersiz"), false},
      {"wrong password", 401, R"({"error":{"code":"AUTH_INVALID_CREDENTIALS","message":"E-posta veya parola hatalı"}})",
       "application/json", "ayse@ornek.com.tr", ErrorRef::ofText("E-posta veya parola hatalı"), false},
      {"second factor asked for", 401, R"({"error":{"code":"AUTH_2FA_REQUIRED","message":"Kod gerekli"}})",
       "application/json", "ayse@ornek.com.tr", ErrorRef::ofKey("desktop.setup.errorTwoFa"), true},
      {"an address the body rule refuses: nothing is sent", 200, "{}", "application/json", "a@b",
       ErrorRef::ofKey("desktop.setup.errorGeneric"), false},
  };
  for (const auto& c : cases) {
    {
      std::lock_guard lock(mutex);
      status = c.status;
      body = c.body;
      type = c.type;
    }
    session::AuthState session;
    vault::RepoState vault;
    SetupFlow flow(makeLiveFlowServices(session, nullptr), vault);  // no repository step here
    auto r = flow.signIn(c.email, secret("giris-parolasi"), "");
    ASSERT_TRUE(r) << c.name;
    EXPECT_EQ(r->state.loginError, c.shown) << c.name;
    EXPECT_EQ(r->state.twoFactorShown, c.twoFactor) << c.name;
    EXPECT_EQ(r->state.stage, SetupStage::Login) << c.name;
    EXPECT_FALSE(session.isAuthenticated()) << c.name;
  }
  api::setApiBaseUrl(std::nullopt);
}

}  // namespace
}  // namespace zelvora::flows
