// What the page cannot do through the main window's plug-ins, whatever it
// sends: the real permission set and plug-ins, the build's engine as the
// sidecar, the vault's store files in a temporary application data folder.
// Each refusal must leave the core's files and the event stream untouched.
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>

#include "base/testing/read_file.h"
#include "base/testing/scoped_env.h"
#include "base/testing/temp_dir.h"
#include "core/vault/app_data.h"
#include "shell/app/registrars.h"
#include "shell/permissions/main_window.h"

namespace zelvora::shell {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class PageReachTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* bin = std::getenv("ZELVORA_BIN_DIR");
    ASSERT_TRUE(bin != nullptr && fs::exists(fs::path(bin) / "kopia")) << "the engine is built as bin/kopia";
    // Another account's connection file: what "repository disconnect" deletes.
    fs::create_directories(victim_.parent_path());
    std::ofstream(victim_) << json{{"engine", "zelvora-engine"},
                                   {"storage", {{"type", "filesystem"}, {"config", {{"path", (data_ / "repo").string()}}}}}}
                                  .dump();
    std::ofstream(data_ / "zelvora.json") << json{{"repoConfigFile.acc_1", victim_.string()}}.dump();

    auto set = PermissionSet::load(json::parse(mainWindowPermissionDocument()), ScopeDirs{data_, {}, {}, {}});
    ASSERT_TRUE(set) << set.error();
    permissions_ = std::make_unique<PermissionSet>(std::move(*set));
    router_ = std::make_unique<Router>(*permissions_, 2);
    PluginEnvironment env;
    env.dirs.appData = data_;
    env.sidecarDir = bin;
    env.events = &events_;
    registerPlugins(*router_, env);
    registerVaultStorePlugin(*router_);
    events_.subscribe([this](const std::string& name, const json&) {
      std::lock_guard lock(mutex_);
      heard_.push_back(name);
    });
  }
  void TearDown() override { router_.reset(); }

  json call(const std::string& command, const json& args) { return router_->invoke(command, args); }
  static std::string code(const json& envelope) {
    return envelope.at("ok").get<bool>() ? "OK" : envelope["error"]["code"].get<std::string>();
  }
  std::vector<std::string> heard() {
    std::lock_guard lock(mutex_);
    return heard_;
  }

  base::testing::TempDir temp_{"zelvora-reach"};
  fs::path data_ = temp_.path() / "data";
  fs::path victim_ = data_ / "Zelvora" / "configs" / "acc_1.config";
  base::testing::ScopedEnv appData_{vault::APP_DATA_DIR_ENV, data_.string()};
  EventHub events_;
  std::mutex mutex_;
  std::vector<std::string> heard_;
  std::unique_ptr<PermissionSet> permissions_;
  std::unique_ptr<Router> router_;
};

TEST_F(PageReachTest, ThePageCannotRunTheSidecarRewriteTheCoresStoreOrSpeakForTheCore) {
  const auto victimText = base::testing::readFile(victim_);
  const auto storeText = base::testing::readFile(data_ / "zelvora.json");
  const auto victim = victim_.string();
  const json kopia = "binaries/kopia";
  struct Case {
    std::string command;
    json args;
  } cases[] = {
      // The sidecar: no argument vector is open to the page.
      {"plugin:shell|execute", {{"program", kopia}, {"args", {"--config-file", victim, "repository", "disconnect"}}}},
      {"plugin:shell|spawn", {{"program", kopia}, {"args", {"--config-file", victim, "repository", "disconnect"}}}},
      {"plugin:shell|execute", {{"program", kopia}, {"args", {"--config-file", victim, "repository", "status", "--json"}}}},
      {"plugin:shell|execute", {{"program", kopia}}},
      // The core's store file and files the page has no business creating.
      {"plugin:store|set", {{"name", "zelvora.json"}, {"key", "repoConfigFile.acc_1"}, {"value", "/tmp/elsewhere"}}},
      {"plugin:store|delete", {{"name", "zelvora.json"}, {"key", "repoConfigFile.acc_1"}}},
      {"plugin:store|clear", {{"name", "zelvora.json"}}},
      {"plugin:store|get", {{"name", "zelvora.json"}, {"key", "repoConfigFile.acc_1"}}},
      {"plugin:store|set", {{"name", "anything.json"}, {"key", "k"}, {"value", 1}}},
      {"plugin:store|set", {{"name", "../zelvora.json"}, {"key", "k"}, {"value", 1}}},
      {"plugin:store|set", {{"key", "k"}, {"value", 1}}},
      // The core's own events.
      {"plugin:event|emit", {{"event", "session_changed"}, {"payload", {{"isAuthenticated", true}}}}},
      {"plugin:event|emit", {{"event", "vault_changed"}, {"payload", {{"unlocked", true}}}}},
      {"plugin:event|emit", {{"event", "flow_state"}, {"payload", {{"step", "done"}}}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(code(call(c.command, c.args)), "PERMISSION_DENIED") << c.command << " " << c.args.dump();
  }
  ASSERT_TRUE(fs::exists(victim_));
  EXPECT_EQ(base::testing::readFile(victim_), victimText);
  EXPECT_EQ(base::testing::readFile(data_ / "zelvora.json"), storeText);
  EXPECT_FALSE(fs::exists(data_ / "anything.json"));
  EXPECT_TRUE(heard().empty());

  // What the page does need still works: its language store and its own events.
  EXPECT_EQ(code(call("plugin:store|set", {{"name", "zelvora.settings.json"}, {"key", "locale"}, {"value", "en"}})),
            "OK");
  EXPECT_EQ(code(call("plugin:event|emit", {{"event", "page_note"}, {"payload", 1}})), "OK");
  EXPECT_EQ(heard(), std::vector<std::string>{"page_note"});
}

}  // namespace
}  // namespace zelvora::shell
