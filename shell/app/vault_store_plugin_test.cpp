// The key-value store plug-in as the page reaches it: through the router and
// the main window's permission set, on the vault's store files in a temporary
// application data folder.
#include <gtest/gtest.h>

#include <fstream>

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

// Each test gets a fresh temporary data folder. The environment override points the vault's
// app-data lookup at it, and the permission set is loaded with that same folder, so store names
// are judged against the folder the files land in.
class VaultStorePluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // ScopeDirs gets the data folder as its first member and empty paths for the rest.
    auto set = PermissionSet::load(json::parse(mainWindowPermissionDocument()), ScopeDirs{data_, {}, {}, {}});
    ASSERT_TRUE(set) << set.error();
    permissions_ = std::make_unique<PermissionSet>(std::move(*set));
    router_ = std::make_unique<Router>(*permissions_, 2);
    registerVaultStorePlugin(*router_);
  }

  // Returns the router's whole envelope: "ok" with "value" on success, or "error" with "code" and
  // "kind".
  json call(const std::string& command, const json& args) { return router_->invoke(command, args); }
  // Reduces an envelope to "OK" or its error code, so each expectation compares one text.
  static std::string code(const json& envelope) {
    return envelope.at("ok").get<bool>() ? "OK" : envelope["error"]["code"].get<std::string>();
  }

  // Members are initialised in declaration order: data_ needs temp_ first, and appData_ needs
  // data_.
  base::testing::TempDir temp_{"zelvora-store"};
  fs::path data_ = temp_.path() / "data";
  base::testing::ScopedEnv appData_{vault::APP_DATA_DIR_ENV, data_.string()};
  std::unique_ptr<PermissionSet> permissions_;
  std::unique_ptr<Router> router_;
};

TEST_F(VaultStorePluginTest, StoreFilesPersistAndNamesCannotLeaveTheDataFolder) {
  const json name = "zelvora.settings.json";
  // A key that was never set reads as null, not as an error.
  EXPECT_EQ(call("plugin:store|get", {{"name", name}, {"key", "locale"}})["value"], nullptr);
  ASSERT_EQ(code(call("plugin:store|set", {{"name", name}, {"key", "locale"}, {"value", "en"}})), "OK");
  // Written before the call completed: a fresh reader sees it.
  EXPECT_EQ(json::parse(base::testing::readFile(data_ / "zelvora.settings.json"))["locale"], "en");
  EXPECT_EQ(call("plugin:store|has", {{"name", name}, {"key", "locale"}})["value"], true);
  // delete answers whether the key existed before it was removed.
  EXPECT_EQ(call("plugin:store|delete", {{"name", name}, {"key", "locale"}})["value"], true);
  EXPECT_EQ(call("plugin:store|length", {{"name", name}})["value"], 0);
  // Parent steps, nested paths, hidden names, the empty name and backslashes are each refused as
  // local PERMISSION_DENIED errors.
  for (const auto* bad : {"../zelvora.settings.json", "Zelvora/secrets/key", ".hidden", "", "a\\b"}) {
    const auto refused = call("plugin:store|set", {{"name", bad}, {"key", "k"}, {"value", 1}});
    EXPECT_EQ(code(refused), "PERMISSION_DENIED") << bad;
    EXPECT_EQ(refused["error"]["kind"], "local") << bad;
  }
  // The plugin checks the key first, so a numeric key fails as INVALID_ARGUMENT even though value
  // is also missing.
  EXPECT_EQ(code(call("plugin:store|set", {{"name", name}, {"key", 5}})), "INVALID_ARGUMENT");
}

TEST_F(VaultStorePluginTest, ACorruptFileReadsAsEmptyAndIsReplacedWhole) {
  fs::create_directories(data_);
  const json name = "zelvora.settings.json";
  // The file is cut off in the middle of an object, so it is not valid JSON.
  std::ofstream(data_ / "zelvora.settings.json") << "{\"locale\": ";
  // Reading the corrupt file gives an empty object rather than an error.
  EXPECT_EQ(call("plugin:store|entries", {{"name", name}})["value"], json::object());
  ASSERT_EQ(code(call("plugin:store|set", {{"name", name}, {"key", "k"}, {"value", {1, 2}}})), "OK");
  EXPECT_EQ(call("plugin:store|get", {{"name", name}, {"key", "k"}})["value"], json({1, 2}));
  // After the write, the file holds only the new key; nothing of the broken text survives.
  EXPECT_EQ(json::parse(base::testing::readFile(data_ / "zelvora.settings.json")), (json{{"k", {1, 2}}}));
}

}  // namespace
}  // namespace zelvora::shell
