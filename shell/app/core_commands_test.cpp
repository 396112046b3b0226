// The core's commands as the page reaches them, with the real session, vault
// and scheduler objects: what crosses the bridge never carries a secret, and
// sign-out locks the vault and clears the session.
#include <gtest/gtest.h>

#include <mutex>

#include "base/testing/refusing_port.h"
#include "base/testing/scoped_env.h"
#include "base/testing/temp_dir.h"
#include "core/runs/schedule_keeper.h"
#include "core/scheduler/scheduler_state.h"
#include "core/session/auth_state.h"
#include "core/vault/repo_state.h"
#include "shell/app/registrars.h"
#include "shell/assets/content_policy.h"
#include "shell/permissions/main_window.h"

namespace zelvora::shell {
namespace {

using nlohmann::json;

constexpr const char* TOKEN = "access-token-never-on-the-bridge";

class CoreCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto set = PermissionSet::load(json::parse(mainWindowPermissionDocument()), ScopeDirs{temp_.path(), {}, {}, {}});
    ASSERT_TRUE(set);
    permissions_ = std::make_unique<PermissionSet>(std::move(*set));
    context_.createState();
    context_.events.subscribe([this](const std::string& name, const json& payload) {
      std::lock_guard lock(mutex_);
      events_.emplace_back(name, payload);
    });
    router_ = std::make_unique<Router>(*permissions_, 2);
    context_.plugins.dirs = ScopeDirs{temp_.path(), {}, {}, {}};
    context_.plugins.events = &context_.events;
    registerPlugins(*router_, context_.plugins);
    registerCoreCommands(*router_, context_);
  }
  void TearDown() override { router_.reset(); }

  void signIn(const std::string& account = "acc_A") {
    context_.auth->setSession(base::SecretBytes::fromText(TOKEN), json{{"email", "a@b.tr"}},
                              json{{"id", account}, {"account_type", "accountant"}});
    ASSERT_TRUE(context_.repo->setMasterKey(base::SecretBytes::copyOf(std::vector<std::uint8_t>(32, 7)),
                                            base::SecretBytes::fromText("repo-password")));
  }
  // The keeper has done what the last change asked of it.
  void settled() { ASSERT_TRUE(context_.scheduleKeeper->waitSettled(std::chrono::seconds(30))); }
  bool schedulerRunning() { return router_->invoke("scheduler_status", json::object())["value"]["running"] == true; }
  std::vector<std::pair<std::string, json>> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }

  base::testing::TempDir temp_{"zelvora-core"};
  base::testing::ScopedEnv appData_{"ZELVORA_APP_DATA_DIR", temp_.str()};
  AppContext context_;
  std::unique_ptr<PermissionSet> permissions_;
  std::unique_ptr<Router> router_;
  std::mutex mutex_;
  std::vector<std::pair<std::string, json>> events_;
};

TEST_F(CoreCommandsTest, ThePlugInsAndTheCoreRegisterEveryCommandOnce) {
  EXPECT_TRUE(router_->duplicateNames().empty()) << ::testing::PrintToString(router_->duplicateNames());
  EXPECT_TRUE(router_->has("plugin:store|set"));
}

TEST_F(CoreCommandsTest, StateForThePageCarriesNoSecret) {
  signIn();
  const auto session = router_->invoke("session_state", json::object());
  EXPECT_EQ(session["value"]["isAuthenticated"], true);
  EXPECT_EQ(session["value"]["user"]["email"], "a@b.tr");
  const auto vault = router_->invoke("vault_state", json::object());
  EXPECT_EQ(vault["value"]["hasMasterKey"], true);
  std::string everything = session.dump() + vault.dump();
  for (const auto& [name, payload] : events()) everything += name + payload.dump();
  EXPECT_EQ(everything.find(TOKEN), std::string::npos);
  EXPECT_EQ(everything.find("repo-password"), std::string::npos);
  EXPECT_EQ(router_->invoke("app_info", json::object())["value"],
            json({{"name", "Zelvora"}, {"version", "0.1.0"}, {"identifier", "com.zelvora.desktop"}}));
}

TEST_F(CoreCommandsTest, SignOutLocksTheVaultClearsTheSessionAndTellsThePage) {
  signIn();
  ASSERT_EQ(router_->invoke("auth_logout", json::object())["ok"], true);
  EXPECT_FALSE(context_.repo->hasMasterKey());
  EXPECT_FALSE(context_.auth->isAuthenticated());
  EXPECT_EQ(context_.auth->accessToken(), nullptr);
  bool vaultLocked = false, signedOut = false;
  for (const auto& [name, payload] : events()) {
    if (name == "vault_changed" && payload["hasMasterKey"] == false) vaultLocked = true;
    if (name == "session_changed" && payload["isAuthenticated"] == false) signedOut = true;
  }
  EXPECT_TRUE(vaultLocked);
  EXPECT_TRUE(signedOut);
}

TEST_F(CoreCommandsTest, SchedulerSyncTakesTheTokenFromTheSessionOnly) {
  // Signed out: nothing to sync with, whatever the page sends.
  EXPECT_EQ(router_->invoke("scheduler_sync_from_api", json::object())["error"]["code"], "NOT_SIGNED_IN");
  signIn();
  struct Case {
    json args;
    std::string code;
  } cases[] = {
      {{{"accessToken", "from-the-page"}}, "INVALID_ARGUMENT"},
      {{{"apiBaseUrl", "https://attacker.example"}}, "INVALID_ARGUMENT"},
      {{{"apiBaseUrl", "http://127.0.0.1:3001.attacker.example"}}, "INVALID_ARGUMENT"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(router_->invoke("scheduler_sync_from_api", c.args)["error"]["code"], c.code) << c.args.dump();
  }
  {
    // Signed in at an https service: the development service's plain-http
    // address and the other built-in origin are not where the token goes.
    const base::testing::ScopedEnv api{"ZELVORA_API_BASE_URL", "https://hizmet.ornek.com.tr/v1"};
    for (const char* other : {DEV_SERVICE_ORIGIN, PRODUCTION_API_ORIGIN}) {
      EXPECT_EQ(router_->invoke("scheduler_sync_from_api", json{{"apiBaseUrl", other}})["error"]["code"],
                "INVALID_ARGUMENT")
          << other;
    }
  }
  EXPECT_EQ(router_->invoke("scheduler_status", json::object())["value"]["running"], false);
}

// The wizard signs in; a refused sign-in is the form's alert line, a command
// the flow does not offer now is the command's error.
TEST_F(CoreCommandsTest, SignInFailuresArriveAsTheFormsLineOrTheCommandsError) {
  // An address the sign-in record refuses: nothing is sent, the connection text shows.
  const auto refused = router_->invoke("setup_sign_in", {{"email", "a@b"}, {"password", "x"}});
  ASSERT_EQ(refused["ok"], true) << refused.dump();
  EXPECT_EQ(refused["value"]["state"]["loginError"], (json{{"key", "desktop.setup.errorGeneric"}}));
  EXPECT_EQ(refused["value"]["state"]["email"], "a@b");
  EXPECT_FALSE(context_.auth->isAuthenticated());
  // Signed in already: not offered.
  signIn();
  const auto again = router_->invoke("setup_sign_in", {{"email", "a@b.tr"}, {"password", "x"}});
  EXPECT_EQ(again["ok"], false);
  EXPECT_EQ(again["error"]["code"], "FLOW_WRONG_STEP");
  EXPECT_EQ(again["error"]["kind"], "local");
}

// Sign-out, or another account signing in after an expired session: nothing
// of the first account stays in the vault or the scheduler.
TEST_F(CoreCommandsTest, ANewAccountFindsNothingOfThePreviousOne) {
  const auto schedulerHasToken = [this] { return context_.scheduler->credentials().has_value(); };
  const auto feedScheduler = [this] {
    ASSERT_EQ(router_->invoke("scheduler_start", json::object())["ok"], true);
    context_.scheduler->setCredentials({"http://127.0.0.1:3001", base::SecretBytes::fromText(TOKEN)});
  };

  signIn("acc_A");
  context_.repo->setConfigFile("/d/Zelvora/configs/acc_A.config");
  context_.repo->setRepoInitialized(true);
  feedScheduler();
  ASSERT_EQ(router_->invoke("auth_logout", json::object())["ok"], true);
  settled();
  auto vault = router_->invoke("vault_state", json::object())["value"];
  EXPECT_EQ(vault["configFile"], nullptr);
  EXPECT_EQ(vault["repoInitialized"], false);
  EXPECT_EQ(router_->invoke("scheduler_status", json::object())["value"]["running"], false);
  EXPECT_FALSE(schedulerHasToken());

  // A's session ends without a sign-out (it expired), then B signs in.
  signIn("acc_A");
  context_.repo->setConfigFile("/d/Zelvora/configs/acc_A.config");
  feedScheduler();
  context_.auth->clear();
  settled();
  EXPECT_FALSE(schedulerHasToken());
  EXPECT_EQ(router_->invoke("scheduler_status", json::object())["value"]["running"], false);
  context_.auth->setSession(base::SecretBytes::fromText("token-of-b"), json{{"email", "b@c.tr"}},
                            json{{"id", "acc_B"}});
  vault = router_->invoke("vault_state", json::object())["value"];
  EXPECT_EQ(vault["configFile"], nullptr);
  EXPECT_EQ(vault["hasMasterKey"], false);
}

// Nothing else starts the scheduler: unlocking the vault with a repository
// while signed in does, locking stops it, signing out stops it and drops the
// token it was given.
TEST_F(CoreCommandsTest, TheSchedulerFollowsTheVaultAndTheSession) {
  const base::testing::RefusingPort service;  // the sync fails; the scheduler runs all the same
  const base::testing::ScopedEnv api{"ZELVORA_API_BASE_URL", service.url()};
  const auto schedulerHasToken = [this] { return context_.scheduler->credentials().has_value(); };
  signIn("acc_A");
  settled();
  EXPECT_FALSE(schedulerRunning()) << "no repository yet";
  context_.repo->setConfigFile("/d/Zelvora/configs/acc_A.config");
  context_.repo->setRepoInitialized(true);
  settled();
  EXPECT_TRUE(schedulerRunning());
  EXPECT_TRUE(schedulerHasToken());

  context_.repo->lock();
  settled();
  EXPECT_FALSE(schedulerRunning());
  ASSERT_TRUE(context_.repo->setMasterKey(base::SecretBytes::copyOf(std::vector<std::uint8_t>(32, 7)),
                                          base::SecretBytes::fromText("repo-password")));
  settled();
  EXPECT_TRUE(schedulerRunning());

  ASSERT_EQ(router_->invoke("auth_logout", json::object())["ok"], true);
  settled();
  EXPECT_FALSE(schedulerRunning());
  EXPECT_FALSE(schedulerHasToken());
  // "Run now" has nothing to run with either.
  const auto run = router_->invoke("jobs_run", json{{"id", "bj_1"}});
  EXPECT_EQ(run["error"]["code"], "NOT_SIGNED_IN");
}

}  // namespace
}  // namespace zelvora::shell
