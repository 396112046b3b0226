#include "core/flows/unlock_flow.h"

#include <gtest/gtest.h>

#include <atomic>

#include "core/crypto/encoding.h"
#include "core/crypto/master_key.h"
#include "core/crypto/sealing.h"
#include "core/flows/flow_test_support.h"

namespace zelvora::flows {
namespace {

using namespace std::chrono_literals;
using testing::apiFailure;
using testing::waitUntil;

const std::string PASSWORD = "dogru-master-parola";

// An account record sealed under the key of PASSWORD, made once.
struct Record {
  nlohmann::json json;
  Record() {
    const std::string salt = "0123456789abcdef";
    std::span<const std::uint8_t> saltBytes(reinterpret_cast<const std::uint8_t*>(salt.data()), salt.size());
    auto key = crypto::deriveMasterKey(PASSWORD, saltBytes);
    auto rk = crypto::generateRecoveryKey();
    json = {{"salt", crypto::encodeBase64(saltBytes)},
            {"params", {{"version", 1}, {"algorithm", "argon2id"}, {"m", 65536}, {"t", 3}, {"p", 1}}},
            {"recovery_key_sealed", *crypto::sealRecoveryKeyForUpload(key->key, rk.raw)}};
  }
};
const Record& record() {
  static Record r;
  return r;
}

// A scripted service: each reply can be replaced per test.
struct Fake {
  CallResult<std::optional<nlohmann::json>> kdf = std::optional<nlohmann::json>(record().json);
  CallResult<nlohmann::json> status = nlohmann::json{
      {"locked", false}, {"recent_failure_count", 0}, {"window_minutes", 15}, {"retry_after_seconds", nullptr}};
  std::function<CallResult<void>(bool)> attempt = [](bool) -> CallResult<void> { return {}; };
  std::optional<std::string> repoConfig = "/data/configs/acc.config";
  std::atomic<int> attempts{0};
  std::atomic<bool> cleared{false};
  bool token = true;

  void reset() {
    kdf = std::optional<nlohmann::json>(record().json);
    status = nlohmann::json{
        {"locked", false}, {"recent_failure_count", 0}, {"window_minutes", 15}, {"retry_after_seconds", nullptr}};
    attempt = [](bool) -> CallResult<void> { return {}; };
    repoConfig = "/data/configs/acc.config";
    attempts = 0;
    cleared = false;
    token = true;
  }

  FlowServices services() {
    FlowServices s;
    s.getAccountMasterKdf = [this] { return kdf; };
    s.getMasterUnsealStatus = [this] { return status; };
    s.recordMasterUnsealAttempt = [this](bool ok) {
      ++attempts;
      return attempt(ok);
    };
    s.hasAccessToken = [this] { return token && !cleared; };
    s.accountId = [] { return std::optional<std::string>("acc_01"); };
    s.clearSession = [this] { cleared = true; };
    s.loadRepoConfigForAccount = [this](const std::string&) { return repoConfig; };
    return s;
  }
};

struct UnlockTest : ::testing::Test {
  Fake fake;
  vault::RepoState vault;
  base::ManualClock clock{base::Clock::time_point{} + std::chrono::hours(1000)};
  testing::EventLog log;
  std::unique_ptr<UnlockFlow> flow;

  UnlockFlow& make() {
    flow = std::make_unique<UnlockFlow>(fake.services(), vault, clock, log.sink());
    return *flow;
  }
  std::string phase() { return flow->state()["phase"]; }
  long countdown() { return flow->state()["serverCountdown"]; }
};

TEST_F(UnlockTest, EntryDecidesWhereTheUserGoes) {
  struct Case {
    const char* name;
    std::function<void(Fake&)> setup;
    std::string phase;
    nlohmann::json navigate;
    bool cleared;
  };
  const std::vector<Case> cases{
      {"record present", [](Fake&) {}, "prompt", nullptr, false},
      {"no record", [](Fake& f) { f.kdf = std::optional<nlohmann::json>(); }, "loading", "setup", false},
      {"401", [](Fake& f) { f.kdf = std::unexpected(apiFailure(401, "AUTH_UNAUTHORIZED")); }, "loading", "setup", true},
      {"500", [](Fake& f) { f.kdf = std::unexpected(apiFailure(500, "INTERNAL")); }, "serverError", nullptr, false},
      {"network", [](Fake& f) { f.kdf = std::unexpected(CallFailure{}); }, "serverError", nullptr, false},
      {"no token", [](Fake& f) { f.token = false; }, "loading", "setup", false},
      {"status fails", [](Fake& f) { f.status = std::unexpected(apiFailure(500, "X")); }, "prompt", nullptr, false},
      {"locked, no duration",
       [](Fake& f) {
         f.status = nlohmann::json{{"locked", true}, {"recent_failure_count", 5}, {"window_minutes", 15},
                                   {"retry_after_seconds", nullptr}};
       },
       "prompt", nullptr, false},
  };
  for (const auto& c : cases) {
    flow.reset();
    fake.reset();
    c.setup(fake);
    auto r = make().enter();
    EXPECT_EQ(r["state"]["phase"], c.phase) << c.name;
    EXPECT_EQ(r["navigate"], c.navigate) << c.name;
    EXPECT_EQ(fake.cleared.load(), c.cleared) << c.name;
  }
}

TEST_F(UnlockTest, ServerWarningShowsOnlyWithEarlierFailures) {
  fake.status = nlohmann::json{{"locked", false}, {"recent_failure_count", 1}, {"window_minutes", 15},
                               {"retry_after_seconds", nullptr}};
  auto s = make().enter()["state"];
  EXPECT_TRUE(s["showServerWarning"]);
  EXPECT_EQ(s["serverStatus"]["windowMinutes"], 15);
  EXPECT_EQ(s["serverStatus"]["recentFailureCount"], 1);
  fake.status = nlohmann::json{{"locked", false}, {"recent_failure_count", 0}, {"window_minutes", 15},
                               {"retry_after_seconds", nullptr}};
  EXPECT_FALSE(make().enter()["state"]["showServerWarning"]);
}

TEST_F(UnlockTest, LockedStatusCountsDownOnceASecondThenPrompts) {
  fake.status = nlohmann::json{{"locked", true}, {"recent_failure_count", 5}, {"window_minutes", 15},
                               {"retry_after_seconds", 30}};
  auto s = make().enter()["state"];
  EXPECT_EQ(s["phase"], "lockout");
  EXPECT_EQ(s["serverCountdown"], 30);
  EXPECT_EQ(s["error"]["key"], "desktop.bootstrap.errorServerLocked");
  EXPECT_TRUE(s["formDisabled"]);
  for (long expected = 29; expected >= 1; --expected) {
    clock.waitForSleepers(1);
    clock.advance(1s);
    ASSERT_TRUE(waitUntil([&] { return countdown() == expected; })) << expected;
    EXPECT_EQ(phase(), "lockout");
  }
  clock.waitForSleepers(1);
  clock.advance(1s);
  ASSERT_TRUE(waitUntil([&] { return phase() == "prompt"; }));
  EXPECT_EQ(countdown(), 0);
  EXPECT_TRUE(flow->state()["error"].is_null());
}

TEST_F(UnlockTest, RightPasswordFillsTheVaultAndFindsTheRepository) {
  make().enter();
  auto r = flow->submit(PASSWORD);
  EXPECT_EQ(r["navigate"], "dashboard");
  EXPECT_TRUE(vault.hasMasterKey());
  EXPECT_EQ(vault.configFile(), "/data/configs/acc.config");
  EXPECT_TRUE(vault.repoInitialized());
  EXPECT_EQ(fake.attempts, 1);
  // Progress reached the page while deriving.
  bool sawDeriving = false;
  for (const auto& e : log.all()) {
    sawDeriving = sawDeriving || e["state"]["phase"] == "deriving";
  }
  EXPECT_TRUE(sawDeriving);
}

TEST_F(UnlockTest, WithoutARememberedRepositoryGoesToTheWizard) {
  fake.repoConfig.reset();
  make().enter();
  auto r = flow->submit(PASSWORD);
  EXPECT_EQ(r["navigate"], "setup");
  EXPECT_TRUE(vault.hasMasterKey());
  EXPECT_FALSE(vault.configFile().has_value());
}

TEST_F(UnlockTest, AFailedSuccessReportDoesNotBlockTheUnlock) {
  fake.attempt = [](bool) -> CallResult<void> { return std::unexpected(apiFailure(500, "X")); };
  make().enter();
  EXPECT_EQ(flow->submit(PASSWORD)["navigate"], "dashboard");
}

TEST_F(UnlockTest, ThreeWrongPasswordsLockLocallyAndTheFourthLocksAtOnce) {
  make().enter();
  for (int i = 1; i <= 2; ++i) {
    auto s = flow->submit("yanlis-parola-" + std::to_string(i))["state"];
    EXPECT_EQ(s["phase"], "prompt");
    EXPECT_EQ(s["error"]["key"], "desktop.bootstrap.errorWrongPassword");
  }
  auto third = flow->submit("yanlis-parola-3")["state"];
  EXPECT_EQ(third["phase"], "lockout");
  EXPECT_EQ(third["error"]["key"], "desktop.bootstrap.errorLockout");
  EXPECT_FALSE(vault.hasMasterKey());
  // Even the right password is refused while locked.
  EXPECT_EQ(flow->submit(PASSWORD)["state"]["error"]["key"], "desktop.bootstrap.errorLockout");
  EXPECT_EQ(fake.attempts, 3);
  clock.waitForSleepers(1);
  clock.advance(59s);
  clock.waitForSleepers(1);
  EXPECT_EQ(phase(), "lockout");
  clock.advance(1s);
  ASSERT_TRUE(waitUntil([&] { return phase() == "prompt"; }));
  auto fourth = flow->submit("yanlis-parola-4")["state"];
  EXPECT_EQ(fourth["phase"], "lockout");
  EXPECT_EQ(fourth["localFailures"], 4);
}

TEST_F(UnlockTest, ServiceLockOnAReportCountsDownItsDurationOrTheDefault) {
  struct Case {
    const char* name;
    nlohmann::json details;
    long seconds;
  };
  for (const auto& c : std::vector<Case>{{"with duration", {{"retry_after_seconds", 120}}, 120},
                                         {"without duration", nullptr, 300},
                                         {"zero duration", {{"retry_after_seconds", 0}}, 300},
                                         {"negative duration", {{"retry_after_seconds", -5}}, 300}}) {
    fake.attempt = [&](bool) -> CallResult<void> {
      return std::unexpected(apiFailure(423, "MASTER_UNSEAL_LOCKED", "kilit", c.details));
    };
    make().enter();
    auto s = flow->submit("yanlis-parola")["state"];
    EXPECT_EQ(s["phase"], "lockout") << c.name;
    EXPECT_EQ(s["serverCountdown"], c.seconds) << c.name;
    EXPECT_EQ(s["error"]["key"], "desktop.bootstrap.errorServerLocked") << c.name;
  }
}

TEST_F(UnlockTest, MalformedSealedKeyCountsAsAWrongPassword) {
  auto broken = record().json;
  broken["recovery_key_sealed"] = "AAAA";
  fake.kdf = std::optional<nlohmann::json>(broken);
  make().enter();
  auto s = flow->submit(PASSWORD)["state"];
  EXPECT_EQ(s["error"]["key"], "desktop.bootstrap.errorWrongPassword");
  EXPECT_FALSE(vault.hasMasterKey());
  // A salt that does not decode is a server-side fault.
  broken = record().json;
  broken["salt"] = "###";
  fake.kdf = std::optional<nlohmann::json>(broken);
  make().enter();
  EXPECT_EQ(flow->submit(PASSWORD)["state"]["phase"], "serverError");
}

}  // namespace
}  // namespace zelvora::flows
