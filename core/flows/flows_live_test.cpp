// The setup and unlock flows end to end against the development service
// (child process on loopback) and the real engine (the build's bin/kopia) in
// temporary application data folders, one per "device". The suite skips only
// when those programs are not built; a service that does not start, or an
// account that cannot be made, is a failure.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "base/testing/read_file.h"
#include "core/api/api_fetch.h"
#include "core/api/master_kdf.h"
#include "core/crypto/encoding.h"
#include "core/crypto/master_key.h"
#include "core/crypto/sealing.h"
#include "core/flows/live_services.h"
#include "core/flows/testing/live_account.h"
#include "core/kopia/executor.h"
#include "core/flows/setup_flow.h"
#include "core/flows/unlock_flow.h"
#include "core/vault/kv_store.h"

namespace zelvora::flows {
namespace {

namespace fs = std::filesystem;
const std::string MASTER = "Müşavir-ana-parola-2026";

base::SecretBytes secret(const std::string& text) { return base::SecretBytes::fromText(text); }

struct Account {
  std::string email;
  std::string password;
  std::string accountId;
};

// One installation of the program: its own data folder, session and vault.
struct Device {
  fs::path dataDir;
  session::AuthState session;
  vault::RepoState vault;
  base::SystemClock clock;
  std::shared_ptr<const kopia::KopiaExecutor> executor = *kopia::createSidecarExecutor(kopia::KOPIA_SIDECAR_NAME);
  std::unique_ptr<SetupFlow> setup;
  std::unique_ptr<UnlockFlow> unlock;

  explicit Device(fs::path dir) : dataDir(std::move(dir)) {
    fs::create_directories(dataDir);
    use();
    setup = std::make_unique<SetupFlow>(makeLiveFlowServices(session, executor), vault);
    unlock = std::make_unique<UnlockFlow>(makeLiveFlowServices(session, executor), vault, clock);
  }
  // The data folder is read from the environment at each use (the fixture
  // restores the variable afterwards).
  void use() const { ::setenv("ZELVORA_APP_DATA_DIR", dataDir.c_str(), 1); }
  // Signs in through the wizard; gives where it went.
  FlowResult<SetupState> signIn(const Account& account) {
    setup->enter();
    return setup->signIn(account.email, secret(account.password), "");
  }
};

class FlowsLive : public testing::LiveServiceTest {
 protected:
  FlowsLive() : LiveServiceTest("flows") {}

  static Account newAccount(const std::string& email) {
    const std::string password = "giris-parolasi-1";
    auto out = service_->cli({"account", "create", "--email", email, "--password", password});
    EXPECT_TRUE(out.has_value()) << "account create failed for " << email;
    return Account{email, password, api::testing::outputValue(out.value_or(""), "account_id")};
  }

};

// What the service keeps, opened with the master password, is the key the
// screen showed.
void expectSealedCopyIsTheShownKey(session::AuthState& session, const std::string& shown) {
  auto kept = api::getAccountMasterKdf(session.accessToken().get());
  ASSERT_TRUE(kept && kept->has_value());
  auto salt = crypto::decodeBase64((*kept)->salt);
  ASSERT_TRUE(salt);
  auto key = crypto::deriveDesktopMasterKey(MASTER, *salt);
  ASSERT_TRUE(key);
  auto raw = crypto::unsealRecoveryKeyFromServer(key->key, (*kept)->recoveryKeySealed);
  ASSERT_TRUE(raw) << raw.error().message;
  const auto display = crypto::formatRecoveryKey(crypto::encodeBase32Secret(base::reveal(*raw)));
  EXPECT_EQ(base::revealText(display), shown);
}

// Whole first run, then restarts on the same machine (one with its store
// damaged), then a second machine.
TEST_F(FlowsLive, FirstRunThenUnlockOnThisAndAnotherDevice) {
  auto account = newAccount("ilk-kurulum@ornek.com.tr");
  std::string configFile;
  std::string shownKey;
  {
    Device first(root_ / "first");
    auto r = first.signIn(account);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->state.screen(), SetupScreen::MasterPassword) << r->toJson().dump();
    r = first.setup->submitMasterPassword(secret(MASTER), secret(MASTER));
    ASSERT_TRUE(r);
    ASSERT_EQ(r->state.screen(), SetupScreen::RecoveryKey) << r->toJson().dump();
    shownKey = r->toJson()["state"]["recoveryKey"];
    EXPECT_EQ(shownKey.size(), 64u);
    r = first.setup->continueFromRecoveryKey(true);
    ASSERT_EQ(r->state.stage, SetupStage::RepoInit) << r->toJson().dump();
    expectSealedCopyIsTheShownKey(first.session, shownKey);
    r = first.setup->initRepository();
    ASSERT_EQ(r->navigate, Route::Dashboard) << r->toJson().dump();
    ASSERT_TRUE(first.vault.configFile());
    configFile = *first.vault.configFile();
    EXPECT_TRUE(fs::exists(configFile));
    EXPECT_TRUE(fs::exists(first.dataDir / "Zelvora" / "repo" / account.accountId));
  }
  // The recovery key never lands in a file of the data folder.
  for (const auto& entry : fs::recursive_directory_iterator(root_)) {
    if (entry.is_regular_file()) {
      const std::string text = base::testing::readFile(entry.path());
      EXPECT_EQ(text.find(shownKey), std::string::npos) << entry.path();
      EXPECT_EQ(text.find(shownKey.substr(0, 19)), std::string::npos) << entry.path();
    }
  }
  {
    // The program restarted: sign-in, the wizard defers to unlock, unlock finds the repository.
    Device again(root_ / "first");
    EXPECT_EQ(again.signIn(account)->navigate, Route::Dashboard);
    EXPECT_EQ(again.unlock->enter()->state.phase, UnlockPhase::Prompt);
    auto wrong = again.unlock->submit(secret("yanlis-ana-parola-1"));
    EXPECT_EQ(wrong->state.error, ErrorRef::ofKey("desktop.bootstrap.errorWrongPassword"));
    // Shown again, the view hears of the failure from the service's count.
    auto shown = again.unlock->enter()->state;
    ASSERT_TRUE(shown.serverStatus);
    EXPECT_EQ(shown.serverStatus->recentFailureCount, 1);
    EXPECT_TRUE(shown.showServerWarning());
    auto r = again.unlock->submit(secret(MASTER));
    EXPECT_EQ(r->navigate, Route::Dashboard) << r->toJson().dump();
    EXPECT_EQ(again.vault.configFile(), configFile);
    EXPECT_TRUE(again.vault.repoInitialized());
  }
  {
    // The store that remembers the repository is damaged: the repository is
    // still here, so unlock reconnects to it instead of asking to create it.
    std::ofstream(root_ / "first" / std::string(vault::REPO_STORE_NAME), std::ios::trunc) << "{ kırık";
    Device damaged(root_ / "first");
    damaged.signIn(account);
    ASSERT_EQ(damaged.unlock->enter()->state.phase, UnlockPhase::Prompt);
    auto r = damaged.unlock->submit(secret(MASTER));
    EXPECT_EQ(r->navigate, Route::Dashboard) << r->toJson().dump();
    EXPECT_EQ(damaged.vault.configFile(), configFile);
    EXPECT_EQ(vault::loadRepoConfigForAccount(account.accountId), configFile);
  }
  {
    // Another machine: same key from the service's salt, but no repository
    // here yet, so the wizard opens at its repository step.
    Device other(root_ / "other");
    other.signIn(account);
    auto r = other.unlock->enter();
    ASSERT_EQ(r->state.phase, UnlockPhase::Prompt);
    EXPECT_EQ(other.unlock->submit(secret(MASTER))->navigate, Route::Setup);
    EXPECT_EQ(other.setup->enter()->state.stage, SetupStage::RepoInit);
  }
}

TEST_F(FlowsLive, UploadRefusedWhenAnotherDeviceFinishedFirst) {
  auto account = newAccount("iki-cihaz@ornek.com.tr");
  Device a(root_ / "a");
  Device b(root_ / "b");
  for (Device* d : {&a, &b}) {
    d->use();
    ASSERT_EQ(d->signIn(account)->state.stage, SetupStage::MasterKey);
    ASSERT_EQ(d->setup->submitMasterPassword(secret(MASTER), secret(MASTER))->state.screen(),
              SetupScreen::RecoveryKey);
  }
  ASSERT_EQ(a.setup->continueFromRecoveryKey(true)->state.stage, SetupStage::RepoInit);
  auto r = b.setup->continueFromRecoveryKey(true);
  EXPECT_EQ(r->navigate, Route::Dashboard);
  EXPECT_FALSE(b.vault.hasMasterKey());
  EXPECT_FALSE(r->state.uploadError);
}

TEST_F(FlowsLive, SomethingElseWhereTheRepositoryGoesFailsAndIsNotRemembered) {
  auto account = newAccount("depo-hatasi@ornek.com.tr");
  Device d(root_ / "d");
  d.signIn(account);
  d.setup->submitMasterPassword(secret(MASTER), secret(MASTER));
  ASSERT_EQ(d.setup->continueFromRecoveryKey(true)->state.stage, SetupStage::RepoInit);
  const auto repo = d.dataDir / "Zelvora" / "repo" / account.accountId;
  fs::create_directories(repo);
  std::ofstream(repo / "baska-bir-dosya.txt") << "not a repository";
  auto s = d.setup->initRepository()->state;
  EXPECT_EQ(s.stage, SetupStage::RepoInit);
  EXPECT_EQ(s.repoError, ErrorRef::ofKey("desktop.setup.repoInitFailed"));
  EXPECT_FALSE(vault::loadRepoConfigForAccount(account.accountId).has_value());
  EXPECT_FALSE(d.vault.configFile().has_value());
}

}  // namespace
}  // namespace zelvora::flows
