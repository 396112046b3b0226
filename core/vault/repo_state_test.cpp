#include "core/vault/repo_state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace zelvora::vault {
namespace {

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
  // The account's configuration stays until the next unlock replaces it.
  EXPECT_EQ(state.configFile(), "/d/Zelvora/configs/acc_1.config");
  EXPECT_TRUE(state.repoInitialized());

  ASSERT_EQ(seen.size(), 4U);
  EXPECT_EQ(seen[0]["unlocked"], true);
  EXPECT_EQ(seen[3], (nlohmann::json{{"unlocked", false},
                                     {"configFile", "/d/Zelvora/configs/acc_1.config"},
                                     {"repoInitialized", true},
                                     {"activeSourcePath", nullptr}}));

  state.lock();  // locking a locked vault is harmless and still notifies
  EXPECT_EQ(seen.size(), 5U);
}

TEST(RepoState, SnapshotForThePageNeverHoldsASecret) {
  RepoState state;
  ASSERT_TRUE(state.setMasterKey(key(0x41), password("hunter2-repo")));  // 0x41 = 'A'
  const std::string dumped = state.snapshot().dump();
  EXPECT_EQ(dumped.find("AAAA"), std::string::npos);
  EXPECT_EQ(dumped.find("hunter2"), std::string::npos);
}

TEST(RepoState, UnsubscribedCallbacksAreNotCalled) {
  RepoState state;
  int calls = 0;
  const auto id = state.subscribe([&](const nlohmann::json&) { ++calls; });
  state.setActiveSourcePath("/src");
  state.unsubscribe(id);
  state.setActiveSourcePath(std::nullopt);
  EXPECT_EQ(calls, 1);
}

TEST(RepoState, ReadersNeverSeeAKeyWithoutItsPassword) {
  RepoState state;
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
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
