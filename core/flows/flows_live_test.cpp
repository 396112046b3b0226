// The setup and unlock flows end to end against the development service
// (child process on loopback) and the real engine (the build's bin/kopia) in
// temporary application data folders, one per "device".
#include <gtest/gtest.h>

#include "base/testing/read_file.h"
#include "base/testing/scoped_env.h"
#include "base/testing/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/api/api_fetch.h"
#include "core/flows/live_services.h"
#include "core/kopia/executor.h"
#include "core/flows/setup_flow.h"
#include "core/flows/unlock_flow.h"
#include "core/session/login.h"
#include "core/vault/kv_store.h"
#include "core/api/testing/service_process.h"

namespace zelvora::flows {
namespace {

namespace fs = std::filesystem;
const std::string MASTER = "Müşavir-ana-parola-2026";

// One installation of the program: its own data folder, session and vault.
struct Account {
  std::string email;
  std::string password;
  std::string accountId;
};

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
  void signIn(const Account& account) {
    auto r = session::login(session, {{"email", account.email}, {"password", account.password}});
    ASSERT_TRUE(r) << r.error().message();
  }
};

class FlowsLive : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!service.running()) {
      GTEST_SKIP() << "the development service is not built or did not start: " << service.startupOutput();
    }
    const char* bin = std::getenv("ZELVORA_BIN_DIR");
    const fs::path kopia = fs::path(bin ? bin : "") / "kopia";
    if (!fs::exists(kopia)) {
      GTEST_SKIP() << "the engine is not built (" << kopia << ")";
    }
    kopiaPath.emplace(kopia::KOPIA_PATH_ENV, kopia.string());
    api::setApiBaseUrl(service.baseUrl());
  }
  void TearDown() override { api::setApiBaseUrl(std::nullopt); }

  Account newAccount(const std::string& email) {
    const std::string password = "giris-parolasi-1";
    auto out = service.cli({"account", "create", "--email", email, "--password", password});
    EXPECT_TRUE(out.has_value());
    return Account{email, password, api::testing::outputValue(out.value_or(""), "account_id")};
  }

  api::testing::ServiceProcess service;
  base::testing::TempDir temp{"zelvora-flows"};
  fs::path root = temp.path();
  base::testing::ScopedEnv appData{"ZELVORA_APP_DATA_DIR", std::nullopt};
  std::optional<base::testing::ScopedEnv> kopiaPath;
};

// Whole first run, then a restart on the same machine, then a second machine.
TEST_F(FlowsLive, FirstRunThenUnlockOnThisAndAnotherDevice) {
  auto account = newAccount("ilk-kurulum@ornek.com.tr");
  std::string configFile;
  std::string shownKey;
  {
    Device first(root / "first");
    first.signIn(account);
    EXPECT_EQ(first.setup->enter()["state"]["stage"], "masterKey");
    EXPECT_EQ(first.setup->afterLogin()["state"]["screen"], "masterPassword");
    auto s = first.setup->submitMasterPassword(MASTER, MASTER)["state"];
    ASSERT_EQ(s["screen"], "recoveryKey") << s.dump();
    shownKey = s["recoveryKey"];
    EXPECT_EQ(shownKey.size(), 64u);
    s = first.setup->continueFromRecoveryKey(true)["state"];
    ASSERT_EQ(s["stage"], "repoInit") << s.dump();
    auto r = first.setup->initRepository();
    ASSERT_EQ(r["navigate"], "dashboard") << r.dump();
    ASSERT_TRUE(first.vault.configFile());
    configFile = *first.vault.configFile();
    EXPECT_TRUE(fs::exists(configFile));
    EXPECT_TRUE(fs::exists(first.dataDir / "Zelvora" / "repo" / account.accountId));
  }
  // The recovery key never lands in a file of the data folder.
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) {
      const std::string text = base::testing::readFile(entry.path());
      EXPECT_EQ(text.find(shownKey), std::string::npos) << entry.path();
      EXPECT_EQ(text.find(shownKey.substr(0, 19)), std::string::npos) << entry.path();
    }
  }
  {
    // The program restarted: sign-in, the wizard defers to unlock, unlock finds the repository.
    Device again(root / "first");
    again.signIn(account);
    EXPECT_EQ(again.setup->afterLogin()["navigate"], "dashboard");
    EXPECT_EQ(again.unlock->enter()["state"]["phase"], "prompt");
    auto wrong = again.unlock->submit("yanlis-ana-parola-1")["state"];
    EXPECT_EQ(wrong["error"]["key"], "desktop.bootstrap.errorWrongPassword");
    // Shown again, the view hears of the failure from the service's count.
    auto status = again.unlock->enter()["state"];
    EXPECT_EQ(status["serverStatus"]["recentFailureCount"], 1);
    EXPECT_TRUE(status["showServerWarning"]);
    auto r = again.unlock->submit(MASTER);
    EXPECT_EQ(r["navigate"], "dashboard") << r.dump();
    EXPECT_EQ(again.vault.configFile(), configFile);
    EXPECT_TRUE(again.vault.repoInitialized());
  }
  {
    // Another machine: same key from the service's salt, but no repository
    // here yet, so the wizard opens at its repository step.
    Device other(root / "other");
    other.signIn(account);
    auto r = other.unlock->enter();
    ASSERT_EQ(r["state"]["phase"], "prompt");
    EXPECT_EQ(other.unlock->submit(MASTER)["navigate"], "setup");
    EXPECT_EQ(other.setup->enter()["state"]["stage"], "repoInit");
  }
}

TEST_F(FlowsLive, UploadRefusedWhenAnotherDeviceFinishedFirst) {
  auto account = newAccount("iki-cihaz@ornek.com.tr");
  Device a(root / "a");
  Device b(root / "b");
  a.signIn(account);
  b.signIn(account);
  for (Device* d : {&a, &b}) {
    d->use();
    d->setup->enter();
    ASSERT_EQ(d->setup->submitMasterPassword(MASTER, MASTER)["state"]["screen"], "recoveryKey");
  }
  ASSERT_EQ(a.setup->continueFromRecoveryKey(true)["state"]["stage"], "repoInit");
  auto r = b.setup->continueFromRecoveryKey(true);
  EXPECT_EQ(r["navigate"], "dashboard");
  EXPECT_FALSE(b.vault.hasMasterKey());
  EXPECT_TRUE(r["state"]["uploadError"].is_null());
}

TEST_F(FlowsLive, EngineFailureLeavesNoRememberedRepository) {
  auto account = newAccount("depo-hatasi@ornek.com.tr");
  Device d(root / "d");
  d.signIn(account);
  d.setup->enter();
  d.setup->submitMasterPassword(MASTER, MASTER);
  ASSERT_EQ(d.setup->continueFromRecoveryKey(true)["state"]["stage"], "repoInit");
  // Something already sits where the repository would go.
  const auto repo = d.dataDir / "Zelvora" / "repo" / account.accountId;
  fs::create_directories(repo);
  std::ofstream(repo / "baska-bir-dosya.txt") << "not a repository";
  auto s = d.setup->initRepository()["state"];
  EXPECT_EQ(s["stage"], "repoInit");
  EXPECT_EQ(s["repoError"]["key"], "desktop.setup.repoInitFailed");
  EXPECT_FALSE(vault::loadRepoConfigForAccount(account.accountId).has_value());
  EXPECT_FALSE(d.vault.configFile().has_value());
}

}  // namespace
}  // namespace zelvora::flows
