/*
 * Exercises RepoState through its public methods only: the key and password set and dropped
 * together, the single change that reset makes, a snapshot that holds no secret in any common
 * encoding, unsubscribing, and a concurrent reader that never sees a key without its password.
 * Subscribers push each snapshot into a vector, so tests can count changes and compare whole
 * snapshots. The zeroing check uses the release probe from base::testing, which must be reset
 * right before the lock whose release it inspects.
 */
#include "core/vault/repo_state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/crypto/encoding.h"

namespace zelvora::vault {
namespace {

// Builds a MASTER_KEY_LENGTH key with every byte set to `fill`; the concurrency test passes the
// loop index, so each round sets a different key.
base::SecretBytes key(std::uint8_t fill = 0xA5) {
  base::SecretBytes k(MASTER_KEY_LENGTH);
  for (auto& b : k.writable()) {
    b = fill;
  }
  return k;
}

base::SecretBytes password(const char* text = "repo-password") { return base::SecretBytes::fromText(text); }

TEST(RepoState, KeyAndPasswordAreSetAndDroppedTogether) {
  RepoState state;
  std::vector<nlohmann::json> seen;
  state.subscribe([&](const nlohmann::json& s) { seen.push_back(s); });

  // Each rejected call must leave the state untouched and notify nobody, so `seen` stays empty: a
  // 16-byte key fails on its length, an empty password on its emptiness.
  EXPECT_FALSE(state.setMasterKey(base::SecretBytes(16), password()));  // wrong key length
  EXPECT_FALSE(state.setMasterKey(key(), base::SecretBytes()));         // no password
  EXPECT_FALSE(state.hasMasterKey());
  EXPECT_TRUE(seen.empty());

  ASSERT_TRUE(state.setMasterKey(key(), password()));
  state.setConfigFile("/d/Zelvora/configs/acc_1.config");
  state.setRepoInitialized(true);
  state.withSecrets([](const base::SecretBytes* k, const base::SecretBytes* p) {
    ASSERT_NE(k, nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(base::reveal(*k)[0], 0xA5);
    EXPECT_EQ(base::revealText(*p), "repo-password");
  });

  // The probe records what the last SecretBytes release held; resetting it here makes the checks
  // below inspect the key that lock drops, not something released earlier.
  base::testing::resetReleaseProbe();
  state.lock();
  EXPECT_TRUE(base::testing::lastReleasedWasZero());  // the key's bytes were zeroed in place
  EXPECT_EQ(base::testing::lastReleasedSize(), MASTER_KEY_LENGTH);
  EXPECT_FALSE(state.hasMasterKey());
  EXPECT_FALSE(state.cloneRepoPassword());
  state.withSecrets([](const base::SecretBytes* k, const base::SecretBytes* p) {
    EXPECT_EQ(k, nullptr);
    EXPECT_EQ(p, nullptr);
  });
  // lock() alone drops only the secrets; sign-out uses reset() (below).
  EXPECT_EQ(state.configFile(), "/d/Zelvora/configs/acc_1.config");
  EXPECT_TRUE(state.repoInitialized());

  // Four changes so far: setMasterKey, setConfigFile, setRepoInitialized and lock. The rejected
  // calls added none, so seen[0] is the unlock and seen[3] is the lock.
  ASSERT_EQ(seen.size(), 4U);
  EXPECT_EQ(seen[0]["unlocked"], true);
  EXPECT_EQ(seen[3], (nlohmann::json{{"unlocked", false},
                                     {"configFile", "/d/Zelvora/configs/acc_1.config"},
                                     {"repoInitialized", true},
                                     {"activeSourcePath", nullptr}}));

  state.lock();  // locking a locked vault is harmless and still notifies
  EXPECT_EQ(seen.size(), 5U);
}

// Sign-out, or another account: the next account finds nothing of this one.
TEST(RepoState, ResetForgetsTheAccountsRepositoryWithItsKey) {
  RepoState state;
  ASSERT_TRUE(state.setMasterKey(key(), password()));
  state.setConfigFile("/d/Zelvora/configs/acc_1.config");
  state.setRepoInitialized(true);
  state.setActiveSourcePath("/src");
  std::vector<nlohmann::json> seen;
  // Subscribing after the setup records only reset's notification, which is what gives the count
  // of one its meaning.
  state.subscribe([&](const nlohmann::json& s) { seen.push_back(s); });
  state.reset();
  EXPECT_FALSE(state.hasMasterKey());
  EXPECT_FALSE(state.cloneRepoPassword());
  ASSERT_EQ(seen.size(), 1U);  // one change: no observer sees a key without its repository or the reverse
  EXPECT_EQ(seen[0], (nlohmann::json{{"unlocked", false},
                                     {"configFile", nullptr},
                                     {"repoInitialized", false},
                                     {"activeSourcePath", nullptr}}));
}

// The page's form of the state holds neither secret, raw or in any of the
// encodings a key or a password travels in.
TEST(RepoState, SnapshotForThePageNeverHoldsASecret) {
  RepoState state;
  base::SecretBytes k(MASTER_KEY_LENGTH);
  // The key bytes run 0x30, 0x31, and so on rather than repeating one value, so each prefix
  // searched for below belongs to this key.
  for (std::size_t i = 0; i < k.size(); ++i) k.writable()[i] = static_cast<std::uint8_t>(0x30 + i);
  const auto raw = base::reveal(k);
  const std::string rawText(reinterpret_cast<const char*>(raw.data()), raw.size());
  std::string hex;
  for (const auto byte : raw) {
    hex += "0123456789abcdef"[byte >> 4];
    hex += "0123456789abcdef"[byte & 0xF];
  }
  const std::string b64 = crypto::encodeBase64(raw);
  const std::string b64url(base::revealText(crypto::encodeBase64UrlSecret(raw)));
  ASSERT_TRUE(state.setMasterKey(std::move(k), password("hunter2-repo")));
  state.setConfigFile("/d/configs/acc.config");
  const std::string dumped = state.snapshot().dump();
  // A prefix is enough, because a leak of a whole encoding also contains its prefix; the password
  // is searched for by its first word.
  for (const std::string& form : {rawText.substr(0, 8), hex.substr(0, 16), b64.substr(0, 12), b64url.substr(0, 12),
                                  std::string("hunter2")}) {
    EXPECT_EQ(dumped.find(form), std::string::npos) << form;
  }
}

TEST(RepoState, UnsubscribedCallbacksAreNotCalled) {
  RepoState state;
  int calls = 0;
  const auto id = state.subscribe([&](const nlohmann::json&) { ++calls; });
  state.setActiveSourcePath("/src");
  state.unsubscribe(id);
  // A change made after unsubscribing must not reach the callback, so `calls` keeps only the count
  // from the first change.
  state.setActiveSourcePath(std::nullopt);
  EXPECT_EQ(calls, 1);
}

TEST(RepoState, ReadersNeverSeeAKeyWithoutItsPassword) {
  RepoState state;
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  // Until the writer finishes, the reader checks inside withSecrets, where the state cannot
  // change, that key and password are both present or both null; the snapshot() call adds
  // contention on the same mutex.
  std::thread reader([&] {
    while (!stop) {
      state.withSecrets([&](const base::SecretBytes* k, const base::SecretBytes* p) {
        if ((k == nullptr) != (p == nullptr)) {
          ++torn;
        }
      });
      const auto s = state.snapshot();
      (void)s;
    }
  });
  // 200 rounds of unlock and lock give the reader many chances to catch a change half applied.
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(state.setMasterKey(key(static_cast<std::uint8_t>(i)), password()));
    state.lock();
  }
  stop = true;
  reader.join();
  EXPECT_EQ(torn, 0);
}

}  // namespace
}  // namespace zelvora::vault
