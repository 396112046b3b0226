// The offsite target as the page sets it: the secret key goes in once and
// never comes back (not in a reply, an event or the store file in the clear),
// every field is refused with its own code, and a target needs the vault.
#include <gtest/gtest.h>

#include <mutex>

#include "base/testing/read_file.h"
#include "base/testing/scoped_env.h"
#include "base/testing/temp_dir.h"
#include "core/session/auth_state.h"
#include "core/vault/repo_state.h"
#include "shell/app/registrars.h"
#include "shell/permissions/main_window.h"

namespace zelvora::shell {
namespace {

using nlohmann::json;

// Every reply, event and the store file are later searched for this exact text, so it must never
// show up in them. validateSecret accepts it, since the first save succeeds.
constexpr const char* SECRET = "wJalrXUtnFEMI-ofis-gizli-anahtar";

class OffsiteCommandsTest : public ::testing::Test {
 protected:
  // The permission set uses the temporary folder as app data. The event subscriber is added before
  // any command registers, so every emitted event is recorded. Each test then starts signed in as
  // acc_A with the vault unlocked.
  void SetUp() override {
    auto set = PermissionSet::load(json::parse(mainWindowPermissionDocument()), ScopeDirs{temp_.path(), {}, {}, {}});
    ASSERT_TRUE(set);
    permissions_ = std::make_unique<PermissionSet>(std::move(*set));
    context_.createState();
    // Each event is appended as its name followed by its JSON text into one string, so a single
    // search finds either the secret or the event name. The mutex guards against emission from
    // another thread.
    context_.events.subscribe([this](const std::string& name, const json& payload) {
      std::lock_guard lock(mutex_);
      events_ += name + payload.dump();
    });
    router_ = std::make_unique<Router>(*permissions_, 2);
    context_.plugins.dirs = ScopeDirs{temp_.path(), {}, {}, {}};
    context_.plugins.events = &context_.events;
    registerPlugins(*router_, context_.plugins);
    registerCoreCommands(*router_, context_);
    // The account object carries the "id" that accountOf reads; without it, every offsite command
    // answers NOT_SIGNED_IN.
    context_.auth->setSession(base::SecretBytes::fromText("token"), json{{"email", "a@b.tr"}},
                              json{{"id", "acc_A"}, {"account_type", "accountant"}});
    // Setting a master key unlocks the vault, and save needs that to seal the secret.
    ASSERT_TRUE(context_.repo->setMasterKey(base::SecretBytes::copyOf(std::vector<std::uint8_t>(32, 7)),
                                            base::SecretBytes::fromText("repo-password")));
  }
  void TearDown() override { router_.reset(); }

  json call(const std::string& command, const json& args = json::object()) { return router_->invoke(command, args); }
  std::string events() {
    std::lock_guard lock(mutex_);
    return events_;
  }

  // merge_patch removes a member whose patch value is null, so {"secretAccessKey", nullptr} sends
  // a target with no secret member at all. Other values replace the defaults.
  json target(json change = json::object()) {
    json t{{"endpoint", "https://s3.ornek.com.tr:9000/"}, {"bucket", "muhasebe-yedek"}, {"region", "tr-ist-1"},
           {"prefix", "ofis"},  {"accessKeyId", "AKIAOFIS"},                {"secretAccessKey", SECRET},
           {"disableTls", false}};
    t.merge_patch(change);
    return t;
  }

  base::testing::TempDir temp_{"zelvora-offsite"};
  // Declared after temp_, so the folder exists first. It points the app data folder there, so the
  // zelvora.json read later is the file the commands wrote.
  base::testing::ScopedEnv appData_{"ZELVORA_APP_DATA_DIR", temp_.str()};
  AppContext context_;
  std::unique_ptr<PermissionSet> permissions_;
  std::unique_ptr<Router> router_;
  std::mutex mutex_;
  std::string events_;
};

TEST_F(OffsiteCommandsTest, TheSecretGoesInOnceAndNeverComesBack) {
  EXPECT_TRUE(call("offsite_status")["value"]["target"].is_null());
  const auto saved = call("offsite_save", target());
  ASSERT_EQ(saved["ok"], true) << saved.dump();
  const auto& t = saved["value"]["target"];
  EXPECT_EQ(t["endpoint"], "s3.ornek.com.tr:9000");
  EXPECT_EQ(t["prefix"], "ofis/");
  EXPECT_EQ(t["secretSet"], true);
  // "never" because a target is set but no copy has run yet.
  EXPECT_EQ(saved["value"]["figure"]["state"], "never");

  // Other details change without the secret; a new key id needs its secret.
  auto kept = call("offsite_save", target({{"secretAccessKey", nullptr}, {"region", ""}}));
  ASSERT_EQ(kept["ok"], true) << kept.dump();
  // An empty region is accepted and stored as typed, and the sealed secret is kept because the key
  // id did not change.
  EXPECT_EQ(kept["value"]["target"]["region"], "");
  const auto newKey = call("offsite_save", target({{"secretAccessKey", nullptr}, {"accessKeyId", "AKIAYENI"}}));
  EXPECT_EQ(newKey["error"]["code"], "OFFSITE_SECRET_REQUIRED");

  // Joins the status, all replies, every recorded event and the store file's raw text. The sealed
  // form is stored, but the plain secret must appear in none of them.
  const auto everything = call("offsite_status").dump() + saved.dump() + kept.dump() + events() +
                          base::testing::readFile(temp_.path() / "zelvora.json");
  EXPECT_EQ(everything.find(SECRET), std::string::npos);
  EXPECT_NE(events().find("offsite_changed"), std::string::npos);

  const auto removed = call("offsite_remove");
  ASSERT_EQ(removed["ok"], true);
  EXPECT_TRUE(removed["value"]["target"].is_null());
  // The sign-in check passes and the syncer itself refuses, because no target remains.
  EXPECT_EQ(call("offsite_sync_now")["error"]["code"], "OFFSITE_NOT_CONFIGURED");
}

TEST_F(OffsiteCommandsTest, RefusalsNameTheirFieldAndChangeNothing) {
  // Each case changes one field of an otherwise valid target. The error code and details.field
  // must both name that field.
  const std::vector<std::tuple<json, const char*, const char*>> cases = {
      {{{"endpoint", "s3 ornek"}}, "OFFSITE_ENDPOINT_INVALID", "endpoint"},
      {{{"bucket", "Muhasebe"}}, "OFFSITE_BUCKET_INVALID", "bucket"},
      {{{"prefix", "../baska"}}, "OFFSITE_PREFIX_INVALID", "prefix"},
      {{{"accessKeyId", ""}}, "OFFSITE_ACCESS_KEY_INVALID", "accessKeyId"},
      {{{"secretAccessKey", "iki kelime"}}, "OFFSITE_SECRET_INVALID", "secretAccessKey"},
      {{{"secretAccessKey", nullptr}}, "OFFSITE_SECRET_REQUIRED", "secretAccessKey"},
  };
  for (const auto& [change, code, field] : cases) {
    const auto refused = call("offsite_save", target(change));
    EXPECT_EQ(refused["error"]["code"], code) << change.dump();
    EXPECT_EQ(refused["error"]["details"]["field"], field) << change.dump();
  }
  // Every case was refused, so nothing was stored.
  EXPECT_TRUE(call("offsite_status")["value"]["target"].is_null());

  context_.repo->lock();
  // All fields are valid here, so the refusal comes from sealing the secret while no master key is
  // available.
  EXPECT_EQ(call("offsite_save", target())["error"]["code"], "OFFSITE_VAULT_LOCKED");
  EXPECT_TRUE(call("offsite_status")["value"]["target"].is_null());
  context_.auth->clear();
  // Once signed out, the status command refuses instead of returning a null target.
  EXPECT_EQ(call("offsite_status")["error"]["code"], "NOT_SIGNED_IN");
}

}  // namespace
}  // namespace zelvora::shell
