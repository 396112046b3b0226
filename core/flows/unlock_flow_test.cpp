/*
 * Tests drive UnlockFlow against a scripted Fake service, an in-memory RepoState and a
 * ManualClock, and check both the replies and the states pushed to the EventLog. The shared record
 * is sealed under the key derived from PASSWORD, so the right password really opens it and every
 * other password fails the real unseal. Time moves only through advance(), which also waits for
 * the flow's timer thread to sleep again. That way each check after it sees what the timer did.
 * Each test builds its flow through make(), which replaces any earlier one.
 */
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
using testing::refusal;

const std::string PASSWORD = "dogru-master-parola";

base::SecretBytes secret(const std::string& text) { return base::SecretBytes::fromText(text); }

// An account record sealed under the key of PASSWORD, made once.
const api::MasterKdf& record() {
  // Built once in a function-local static so the costly key derivation runs a single time for the
  // whole test binary. The fixed 16-byte salt is base64-encoded into the record. The derived key
  // seals a freshly generated recovery key, so only PASSWORD can open it.
  static const api::MasterKdf made = [] {
    const std::string salt = "0123456789abcdef";
    std::span<const std::uint8_t> saltBytes(reinterpret_cast<const std::uint8_t*>(salt.data()), salt.size());
    auto key = crypto::deriveMasterKey(PASSWORD, saltBytes);
    auto rk = crypto::generateRecoveryKey();
    return api::MasterKdf{.salt = crypto::encodeBase64(saltBytes),
                          .params = {{"version", 1}, {"algorithm", "argon2id"}, {"m", 65536}, {"t", 3}, {"p", 1}},
                          .recoveryKeySealed = *crypto::sealRecoveryKeyForUpload(key->key, rk.raw)};
  }();
  return made;
}

// The window is always 15 minutes. retry stays empty unless given, which is how the "locked, no
// duration" case is built.
api::MasterUnsealStatus status(bool locked, std::int64_t failures, std::optional<std::int64_t> retry = std::nullopt) {
  return {.locked = locked, .recentFailureCount = failures, .windowMinutes = 15, .retryAfterSeconds = retry};
}

// A scripted service: each reply can be replaced per test.
struct Fake {
  // Defaults: the record is present, the service is unlocked with no failures, every attempt
  // report succeeds and a repository is found for the account.
  ApiResult<std::optional<api::MasterKdf>> kdf = std::optional(record());
  ApiResult<api::MasterUnsealStatus> unsealStatus = status(false, 0);
  std::function<ApiResult<void>(bool)> attempt = [](bool) -> ApiResult<void> { return {}; };
  std::optional<std::string> repoConfig = "/data/configs/acc.config";
  std::string account = "acc_01";
  // attempts counts every report, right or wrong; cleared records that clearSession ran.
  std::atomic<int> attempts{0};
  std::atomic<bool> cleared{false};
  bool token = true;

  FlowServices services() {
    FlowServices s;
    s.getAccountMasterKdf = [this] { return kdf; };
    s.getMasterUnsealStatus = [this] { return unsealStatus; };
    s.recordMasterUnsealAttempt = [this](bool ok) {
      ++attempts;
      return attempt(ok);
    };
    // Clearing the session also takes the token away, as a real sign-out would.
    s.hasAccessToken = [this] { return token && !cleared; };
    s.accountId = [this] { return std::optional<std::string>(account); };
    s.clearSession = [this] { cleared = true; };
    // The lookup must receive a 43-byte secret, not the 19-byte typed password, so the test fails
    // if the flow hands the password straight through.
    s.findLocalRepo = [this](const std::string&, const base::SecretBytes& password) {
      EXPECT_EQ(password.size(), 43u);
      return repoConfig;
    };
    return s;
  }
};

struct UnlockTest : ::testing::Test {
  Fake fake;
  vault::RepoState vault;
  base::ManualClock clock{base::Clock::time_point{} + std::chrono::hours(1000)};
  testing::EventLog log;
  std::unique_ptr<UnlockFlow> flow;

  // Assigning the new flow destroys the previous one, which stops its timer thread.
  UnlockFlow& make() {
    flow = std::make_unique<UnlockFlow>(fake.services(), vault, clock, log.sink());
    return *flow;
  }
  UnlockState state() { return flow->state().state; }
  // Moves time on and returns once the flow's timer has done what the new
  // time asks and sleeps again.
  void advance(base::Clock::duration by) {
    clock.advance(by);
    // Blocks until one thread sleeps on the clock again, meaning the timer has acted on the new
    // time.
    clock.waitForSleepers(1);
  }
  // ASSERT_TRUE inside a helper returns only from the helper, not the test. Each password differs
  // by its index.
  void wrongPasswords(int count) {
    for (int i = 0; i < count; ++i) ASSERT_TRUE(flow->submit(secret("yanlis-parola-" + std::to_string(i))));
  }
};

TEST_F(UnlockTest, EntryDecidesWhereTheUserGoes) {
  struct Case {
    const char* name;
    std::function<void(Fake&)> setup;
    UnlockPhase phase;
    std::optional<Route> navigate;
    bool cleared;
  };
  const std::vector<Case> cases{
      {"record present", [](Fake&) {}, UnlockPhase::Prompt, std::nullopt, false},
      {"no record", [](Fake& f) { f.kdf = std::optional<api::MasterKdf>(); }, UnlockPhase::Loading, Route::Setup,
       false},
      {"401", [](Fake& f) { f.kdf = std::unexpected(refusal(401, "AUTH_UNAUTHORIZED")); }, UnlockPhase::Loading,
       Route::Setup, true},
      {"500", [](Fake& f) { f.kdf = std::unexpected(refusal(500, "INTERNAL")); }, UnlockPhase::ServerError,
       std::nullopt, false},
      {"network", [](Fake& f) { f.kdf = std::unexpected(api::ApiFailure::network("reset")); },
       UnlockPhase::ServerError, std::nullopt, false},
      {"no token", [](Fake& f) { f.token = false; }, UnlockPhase::Loading, Route::Setup, false},
      {"status fails", [](Fake& f) { f.unsealStatus = std::unexpected(refusal(500, "X")); }, UnlockPhase::Prompt,
       std::nullopt, false},
      {"locked, no duration", [](Fake& f) { f.unsealStatus = status(true, 5); }, UnlockPhase::Prompt, std::nullopt,
       false},
  };
  // Each case starts from the defaults and changes one thing. "status fails" and "locked, no
  // duration" both still reach the prompt, so a status without a usable duration does not lock the
  // form.
  for (const auto& c : cases) {
    // Drops the previous case's flow so every case enters on a new one.
    flow.reset();
    fake.kdf = std::optional(record());
    fake.unsealStatus = status(false, 0);
    fake.token = true;
    fake.cleared = false;
    c.setup(fake);
    auto r = make().enter();
    ASSERT_TRUE(r) << c.name;
    EXPECT_EQ(r->state.phase, c.phase) << c.name;
    EXPECT_EQ(r->navigate, c.navigate) << c.name;
    EXPECT_EQ(fake.cleared.load(), c.cleared) << c.name;
  }
}

TEST_F(UnlockTest, ServerWarningShowsOnlyWithEarlierFailures) {
  // One earlier failure on an unlocked service shows the warning; zero failures hides it.
  fake.unsealStatus = status(false, 1);
  auto shown = make().enter()->toJson()["state"];
  EXPECT_TRUE(shown["showServerWarning"]);
  EXPECT_EQ(shown["serverStatus"]["windowMinutes"], 15);
  EXPECT_EQ(shown["serverStatus"]["recentFailureCount"], 1);
  fake.unsealStatus = status(false, 0);
  EXPECT_FALSE(make().enter()->state.showServerWarning());
}

TEST_F(UnlockTest, LockedStatusCountsDownOnceASecondThenPrompts) {
  fake.unsealStatus = status(true, 5, 30);
  // A locked status with 30 seconds locks at entry and shows the service-lock error.
  auto s = make().enter()->state;
  EXPECT_EQ(s.phase, UnlockPhase::Lockout);
  EXPECT_EQ(s.serverCountdown, 30);
  EXPECT_EQ(s.error, ErrorRef::ofKey("desktop.bootstrap.errorServerLocked"));
  EXPECT_TRUE(s.formDisabled());
  // Lets the timer reach its first sleep before time moves, so every advance is seen one second at
  // a time.
  clock.waitForSleepers(1);
  // Traces 30 → 29 … → 1 over 29 seconds; the 30th second ends the lock with countdown 0 and no
  // error.
  for (long expected = 29; expected >= 1; --expected) {
    advance(1s);
    ASSERT_EQ(state().serverCountdown, expected);
    EXPECT_EQ(state().phase, UnlockPhase::Lockout);
  }
  advance(1s);
  EXPECT_EQ(state().phase, UnlockPhase::Prompt);
  EXPECT_EQ(state().serverCountdown, 0);
  EXPECT_FALSE(state().error);
}

TEST_F(UnlockTest, RightPasswordFillsTheVaultAndFindsTheRepository) {
  make().enter();
  auto r = flow->submit(secret(PASSWORD));
  EXPECT_EQ(r->navigate, Route::Dashboard);
  EXPECT_TRUE(vault.hasMasterKey());
  EXPECT_EQ(vault.configFile(), "/data/configs/acc.config");
  EXPECT_TRUE(vault.repoInitialized());
  // Exactly one report, the successful one.
  EXPECT_EQ(fake.attempts, 1);
  // Progress reached the page while deriving.
  bool sawDeriving = false;
  // Progress must have been pushed through the sink while deriving, not only in the final reply.
  for (const auto& e : log.all()) sawDeriving = sawDeriving || e["state"]["phase"] == "deriving";
  EXPECT_TRUE(sawDeriving);
}

// A vault that still names another account's repository forgets it when this
// account has none here.
TEST_F(UnlockTest, WithoutARepositoryHereGoesToTheWizard) {
  // The vault starts out naming another repository, to show that it is cleared, not kept.
  vault.setConfigFile("/data/configs/other.config");
  vault.setRepoInitialized(true);
  fake.repoConfig.reset();
  make().enter();
  auto r = flow->submit(secret(PASSWORD));
  EXPECT_EQ(r->navigate, Route::Setup);
  EXPECT_TRUE(vault.hasMasterKey());
  EXPECT_FALSE(vault.configFile().has_value());
  EXPECT_FALSE(vault.repoInitialized());
}

TEST_F(UnlockTest, AFailedSuccessReportDoesNotBlockTheUnlock) {
  // Only the report fails; the unlock still goes to the dashboard.
  fake.attempt = [](bool) -> ApiResult<void> { return std::unexpected(refusal(500, "X")); };
  make().enter();
  EXPECT_EQ(flow->submit(secret(PASSWORD))->navigate, Route::Dashboard);
}

// Two wrong passwords keep the prompt with a wrong-password error, and the third locks. The right
// password is then refused without a report, so attempts stays 3. After 59 s the form is still
// locked; at 60 s it prompts. The fourth wrong password locks at once, and the count goes on to 4
// instead of restarting.
TEST_F(UnlockTest, ThreeWrongPasswordsLockLocallyAndTheFourthLocksAtOnce) {
  make().enter();
  wrongPasswords(2);
  EXPECT_EQ(state().phase, UnlockPhase::Prompt);
  EXPECT_EQ(state().error, ErrorRef::ofKey("desktop.bootstrap.errorWrongPassword"));
  wrongPasswords(1);
  EXPECT_EQ(state().phase, UnlockPhase::Lockout);
  EXPECT_EQ(state().error, ErrorRef::ofKey("desktop.bootstrap.errorLockout"));
  EXPECT_FALSE(vault.hasMasterKey());
  // Even the right password is refused while locked.
  EXPECT_EQ(flow->submit(secret(PASSWORD))->state.error, ErrorRef::ofKey("desktop.bootstrap.errorLockout"));
  EXPECT_EQ(fake.attempts, 3);
  clock.waitForSleepers(1);
  advance(59s);
  EXPECT_EQ(state().phase, UnlockPhase::Lockout);  // the timer has looked at 59 s and slept on
  advance(1s);
  EXPECT_EQ(state().phase, UnlockPhase::Prompt);
  wrongPasswords(1);
  EXPECT_EQ(state().phase, UnlockPhase::Lockout);
  EXPECT_EQ(state().localFailures, 4);
}

// Showing the view again does not reset the count or end a lock; another
// account has its own.
TEST_F(UnlockTest, LockOutOutlivesLeavingTheViewButNotTheAccount) {
  make().enter();
  wrongPasswords(3);
  ASSERT_EQ(state().phase, UnlockPhase::Lockout);
  // Leaving and entering again keeps the count of 3 and the running lock.
  ASSERT_TRUE(flow->leave());
  auto again = flow->enter();
  EXPECT_EQ(again->state.phase, UnlockPhase::Lockout);
  EXPECT_EQ(again->state.localFailures, 3);
  EXPECT_EQ(flow->submit(secret(PASSWORD))->state.error, ErrorRef::ofKey("desktop.bootstrap.errorLockout"));
  EXPECT_FALSE(vault.hasMasterKey());

  // A different account's entry starts with no failures and no lock.
  fake.account = "acc_02";
  auto other = flow->enter();
  EXPECT_EQ(other->state.phase, UnlockPhase::Prompt);
  EXPECT_EQ(other->state.localFailures, 0);
}

TEST_F(UnlockTest, ServiceLockOnAReportCountsDownItsDurationOrTheDefault) {
  struct Case {
    const char* name;
    nlohmann::json details;
    long seconds;
  };
  // A positive retry_after_seconds is used as given. A missing, zero or negative one falls back to
  // SERVER_LOCK_DEFAULT_SECONDS (300).
  for (const auto& c : std::vector<Case>{{"with duration", {{"retry_after_seconds", 120}}, 120},
                                         {"without duration", nullptr, 300},
                                         {"zero duration", {{"retry_after_seconds", 0}}, 300},
                                         {"negative duration", {{"retry_after_seconds", -5}}, 300}}) {
    // c is captured by reference; the lambda is replaced on the next iteration, before c changes.
    fake.attempt = [&](bool) -> ApiResult<void> {
      return std::unexpected(refusal(423, api::MASTER_UNSEAL_LOCKED, "kilit", c.details));
    };
    make().enter();
    auto s = flow->submit(secret("yanlis-parola"))->state;
    EXPECT_EQ(s.phase, UnlockPhase::Lockout) << c.name;
    EXPECT_EQ(s.serverCountdown, c.seconds) << c.name;
    EXPECT_EQ(s.error, ErrorRef::ofKey("desktop.bootstrap.errorServerLocked")) << c.name;
  }
}

TEST_F(UnlockTest, MalformedSealedKeyCountsAsAWrongPassword) {
  auto broken = record();
  // A sealed key that cannot be opened is treated like a wrong password, and no master key is
  // kept.
  broken.recoveryKeySealed = "AAAA";
  fake.kdf = std::optional(broken);
  make().enter();
  auto s = flow->submit(secret(PASSWORD))->state;
  EXPECT_EQ(s.error, ErrorRef::ofKey("desktop.bootstrap.errorWrongPassword"));
  EXPECT_FALSE(vault.hasMasterKey());
  // A salt that does not decode is a server-side fault.
  broken = record();
  // A salt that is not valid base64 gives serverError rather than a wrong-password count.
  broken.salt = "###";
  fake.kdf = std::optional(broken);
  make().enter();
  EXPECT_EQ(flow->submit(secret(PASSWORD))->state.phase, UnlockPhase::ServerError);
}

}  // namespace
}  // namespace zelvora::flows
