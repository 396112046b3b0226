#include "core/flows/setup_flow.h"

#include <gtest/gtest.h>

#include "core/crypto/encoding.h"
#include "core/crypto/master_key.h"
#include "core/crypto/sealing.h"
#include "core/flows/flow_test_support.h"

namespace zelvora::flows {
namespace {

using testing::apiFailure;

// A scripted service for the replies the development service never gives on
// demand (a 401 in the middle of setup, an upload refused as already set).
struct Fake {
  std::string account = "acc_01";
  bool token = true;
  CallResult<std::optional<nlohmann::json>> kdf = std::optional<nlohmann::json>();
  std::string salt = crypto::encodeBase64(std::vector<std::uint8_t>(16, 7));
  std::function<CallResult<nlohmann::json>(const std::string&)> upload =
      [](const std::string&) -> CallResult<nlohmann::json> { return nlohmann::json{{"set_at", "now"}}; };
  std::function<std::expected<vault::ResolvedRepoPaths, vault::VaultError>()> init = [] {
    return std::expected<vault::ResolvedRepoPaths, vault::VaultError>(
        vault::ResolvedRepoPaths{"/d/configs/acc_01.config", "/d/repo/acc_01"});
  };
  std::vector<std::string> uploads;
  int paramsCalls = 0;

  FlowServices services() {
    FlowServices s;
    s.getAccountMasterKdf = [this] { return kdf; };
    s.getAccountMasterKdfParams = [this]() -> CallResult<nlohmann::json> {
      ++paramsCalls;
      return nlohmann::json{{"salt", salt}, {"params", nlohmann::json::object()}};
    };
    s.setAccountMasterKdf = [this](const std::string& b64) {
      uploads.push_back(b64);
      return upload(b64);
    };
    s.hasAccessToken = [this] { return token; };
    s.accountId = [this] { return std::optional<std::string>(account); };
    s.clearSession = [this] { token = false; };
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
};

TEST_F(SetupTest, StageAtEntry) {
  fake.token = false;
  EXPECT_EQ(make().enter()["state"]["stage"], "login");
  fake.token = true;
  EXPECT_EQ(make().enter()["state"]["stage"], "masterKey");
  ASSERT_TRUE(vault.setMasterKey(base::SecretBytes(32), base::SecretBytes::fromText("p")));
  EXPECT_EQ(make().enter()["state"]["stage"], "repoInit");
}

TEST_F(SetupTest, MasterPasswordRulesAreCheckedBeforeAnyRequest) {
  make().enter();
  // 11 characters, counted as the page counts them: "ş" is one.
  auto s = flow->submitMasterPassword("\xC5\x9F" "bcdefghijk", "\xC5\x9F" "bcdefghijk")["state"];
  EXPECT_EQ(s["masterError"]["key"], "desktop.setup.masterTooShort");
  s = flow->submitMasterPassword("abcdefghijkl", "abcdefghijkm")["state"];
  EXPECT_EQ(s["masterError"]["key"], "desktop.setup.masterMismatch");
  EXPECT_EQ(fake.paramsCalls, 0);
  s = flow->submitMasterPassword("abcdefghijkl", "abcdefghijkl")["state"];
  EXPECT_TRUE(s["masterError"].is_null());
  EXPECT_EQ(s["screen"], "recoveryKey");
  EXPECT_EQ(s["recoveryKey"].get<std::string>().size(), 64u);
  EXPECT_TRUE(vault.hasMasterKey());
}

TEST_F(SetupTest, ContinueNeedsTheAcknowledgementAndUploadsOnce) {
  make().enter();
  flow->submitMasterPassword("abcdefghijkl", "abcdefghijkl");
  auto s = flow->continueFromRecoveryKey(false)["state"];
  EXPECT_EQ(s["screen"], "recoveryKey");
  EXPECT_TRUE(fake.uploads.empty());
  s = flow->continueFromRecoveryKey(true)["state"];
  EXPECT_EQ(s["stage"], "repoInit");
  ASSERT_EQ(fake.uploads.size(), 1u);
  EXPECT_EQ(fake.uploads[0].size(), 84u);
  EXPECT_TRUE(s["recoveryKey"].is_null());
}

TEST_F(SetupTest, AlreadySetElsewhereLocksTheVaultAndGoesToUnlock) {
  fake.upload = [](const std::string&) -> CallResult<nlohmann::json> {
    return std::unexpected(apiFailure(409, "MASTER_KDF_ALREADY_SET"));
  };
  make().enter();
  flow->submitMasterPassword("abcdefghijkl", "abcdefghijkl");
  auto r = flow->continueFromRecoveryKey(true);
  EXPECT_EQ(r["navigate"], "dashboard");
  EXPECT_FALSE(vault.hasMasterKey());
  EXPECT_TRUE(r["state"]["uploadError"].is_null());
}

TEST_F(SetupTest, UnauthorisedUploadReturnsToSignInAndKeepsTheSameKey) {
  fake.upload = [](const std::string&) -> CallResult<nlohmann::json> {
    return std::unexpected(apiFailure(401, "AUTH_UNAUTHORIZED"));
  };
  make().enter();
  const std::string shown = flow->submitMasterPassword("abcdefghijkl", "abcdefghijkl")["state"]["recoveryKey"];
  auto s = flow->continueFromRecoveryKey(true)["state"];
  EXPECT_EQ(s["stage"], "login");
  EXPECT_EQ(s["loginError"]["key"], "desktop.setup.uploadUnauthorized");
  EXPECT_FALSE(fake.token);
  EXPECT_TRUE(vault.hasMasterKey());
  // Signed in again as the same account: the same recovery key.
  fake.token = true;
  s = flow->afterLogin()["state"];
  EXPECT_EQ(s["screen"], "recoveryKey");
  EXPECT_EQ(s["recoveryKey"], shown);
}

TEST_F(SetupTest, ADifferentAccountAfterAnInterruptionStartsOverAtTheMasterPassword) {
  fake.upload = [](const std::string&) -> CallResult<nlohmann::json> {
    return std::unexpected(apiFailure(401, "AUTH_UNAUTHORIZED"));
  };
  make().enter();
  flow->submitMasterPassword("abcdefghijkl", "abcdefghijkl");
  flow->continueFromRecoveryKey(true);
  fake.token = true;
  fake.account = "acc_02";
  auto s = flow->afterLogin()["state"];
  EXPECT_EQ(s["screen"], "masterPassword");
  EXPECT_TRUE(s["recoveryKey"].is_null());
  EXPECT_FALSE(vault.hasMasterKey());
}

TEST_F(SetupTest, OtherUploadFailuresShowTheirText) {
  make().enter();
  flow->submitMasterPassword("abcdefghijkl", "abcdefghijkl");
  fake.upload = [](const std::string&) -> CallResult<nlohmann::json> {
    return std::unexpected(apiFailure(500, "INTERNAL", "Sunucu hatası"));
  };
  EXPECT_EQ(flow->continueFromRecoveryKey(true)["state"]["uploadError"]["text"], "Sunucu hatası");
  fake.upload = [](const std::string&) -> CallResult<nlohmann::json> { return std::unexpected(CallFailure{}); };
  EXPECT_EQ(flow->continueFromRecoveryKey(true)["state"]["uploadError"]["key"], "desktop.setup.uploadGeneric");
}

TEST_F(SetupTest, AfterLoginDecidesByTheKeyRecord) {
  make().enter();
  fake.kdf = std::optional<nlohmann::json>(nlohmann::json{{"salt", "x"}});
  EXPECT_EQ(flow->afterLogin()["navigate"], "dashboard");
  fake.kdf = std::unexpected(apiFailure(401, "AUTH_UNAUTHORIZED"));
  auto s = flow->afterLogin()["state"];
  EXPECT_EQ(s["loginError"]["key"], "desktop.setup.errorGeneric");
  EXPECT_FALSE(fake.token);
  fake.token = true;
  fake.kdf = std::unexpected(apiFailure(500, "INTERNAL"));
  s = flow->afterLogin()["state"];
  EXPECT_EQ(s["loginError"]["key"], "desktop.setup.errorGeneric");
  EXPECT_TRUE(fake.token);
}

TEST_F(SetupTest, RepositoryFailuresKeepTheWizardAtItsStep) {
  make().enter();
  flow->submitMasterPassword("abcdefghijkl", "abcdefghijkl");
  flow->continueFromRecoveryKey(true);
  fake.init = [] {
    return std::expected<vault::ResolvedRepoPaths, vault::VaultError>(std::unexpected(
        vault::VaultError::fromKopia(kopia::KopiaError::make(kopia::KOPIA_REPO_INIT_FAILED, "x"))));
  };
  auto s = flow->initRepository()["state"];
  EXPECT_EQ(s["stage"], "repoInit");
  EXPECT_EQ(s["repoError"]["key"], "desktop.setup.repoInitFailed");
  fake.init = [] {
    return std::expected<vault::ResolvedRepoPaths, vault::VaultError>(
        std::unexpected(vault::VaultError::make(vault::VAULT_IO_ERROR, "disk")));
  };
  EXPECT_EQ(flow->initRepository()["state"]["repoError"]["key"], "desktop.setup.repoInitGeneric");
  fake.init = [] {
    return std::expected<vault::ResolvedRepoPaths, vault::VaultError>(
        vault::ResolvedRepoPaths{"/d/configs/acc_01.config", "/d/repo/acc_01"});
  };
  auto r = flow->initRepository();
  EXPECT_EQ(r["navigate"], "dashboard");
  EXPECT_EQ(vault.configFile(), "/d/configs/acc_01.config");
  EXPECT_TRUE(vault.repoInitialized());
}

}  // namespace
}  // namespace zelvora::flows
