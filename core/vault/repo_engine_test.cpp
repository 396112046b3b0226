// The repository lifecycle against the build's real engine (bin/kopia) in a
// temporary application data folder.
#include "base/testing/skip_by_hand.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/child_process.h"
#include "base/testing/scoped_env.h"
#include "base/testing/temp_dir.h"
#include "core/kopia/executor.h"
#include "core/kopia/testing/test_support.h"
#include "core/vault/app_data.h"
#include "core/vault/kv_store.h"
#include "core/vault/repo_lifecycle.h"

namespace zelvora::vault {
namespace {

namespace fs = std::filesystem;
using base::testing::ScopedEnv;
using base::testing::TempDir;

constexpr const char* ALICE = "acc_01HZX3K4M5N6P7Q8R9S0T1V2W3";
constexpr const char* BORA = "acc_01HZX3K4M5N6P7Q8R9S0T1V2W4";

// What a freshly started program finds in the store for `account`.
std::string rememberedInANewProcess(const std::string& account) {
  std::string out;
  auto ran = base::runChild({.program = VAULT_STORE_PROBE, .args = {account}, .env = {}, .secretEnv = {}},
                            [&](base::OutputStream s, std::string_view bytes) {
                              if (s == base::OutputStream::Stdout) {
                                out.append(bytes);
                              }
                            });
  EXPECT_TRUE(ran && ran->exitCode == 0);
  return out;
}

class RepoEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (engine_.empty()) {
      ZELVORA_SKIP_BY_HAND() << "bin/kopia is not built";
    }
    sidecar_.emplace(kopia::KOPIA_PATH_ENV, engine_);
  }

  std::string engine_ = kopia::testing::engineBinary();
  TempDir dir_;
  ScopedEnv appData_{APP_DATA_DIR_ENV, dir_.str("data")};
  std::optional<ScopedEnv> sidecar_;
  std::shared_ptr<const kopia::KopiaExecutor> executor_ = *kopia::createSidecarExecutor(kopia::KOPIA_SIDECAR_NAME);
  base::SecretBytes alicePassword_ = base::SecretBytes::fromText("alice-repo-password");
  base::SecretBytes boraPassword_ = base::SecretBytes::fromText("bora-repo-password");
};

TEST_F(RepoEngineTest, EachAccountGetsItsOwnRepositoryFoundAgainAfterARestart) {
  auto alice = initLocalRepo({ALICE, &alicePassword_, {}, {}, executor_.get()});
  ASSERT_TRUE(alice) << alice.error().message;
  auto bora = initLocalRepo({BORA, &boraPassword_, {}, {}, executor_.get()});
  ASSERT_TRUE(bora) << bora.error().message;

  EXPECT_NE(alice->configFile, bora->configFile);
  EXPECT_NE(alice->repoPath, bora->repoPath);
  for (const auto* paths : {&*alice, &*bora}) {
    EXPECT_TRUE(fs::is_regular_file(paths->configFile));
    EXPECT_TRUE(fs::is_directory(paths->repoPath));
    EXPECT_FALSE(fs::is_empty(paths->repoPath));
  }
  EXPECT_EQ(rememberedInANewProcess(ALICE), alice->configFile);
  EXPECT_EQ(rememberedInANewProcess(BORA), bora->configFile);
  EXPECT_EQ(rememberedInANewProcess("acc_unknown"), "<none>");
}

TEST_F(RepoEngineTest, CreateOverAnExistingRepositoryFailsAndRemembersNothing) {
  ASSERT_TRUE(initLocalRepo({ALICE, &alicePassword_, {}, {}, executor_.get()}));
  // The store is lost (reinstall); the repository folder is still there.
  ASSERT_TRUE((*openStore(REPO_STORE_NAME))->remove(std::string(REPO_CONFIG_KEY_PREFIX) + ALICE));

  auto failed = initLocalRepo({ALICE, &alicePassword_, {}, {}, executor_.get()});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, "KOPIA_REPO_INIT_FAILED");
  ASSERT_TRUE(failed.error().kopia);
  EXPECT_TRUE(failed.error().kopia->exitCode.has_value());
  EXPECT_FALSE(loadRepoConfigForAccount(ALICE));
  EXPECT_EQ(rememberedInANewProcess(ALICE), "<none>");

  // Connecting to it instead works and is remembered.
  auto connected = connectLocalRepo({ALICE, &alicePassword_, {}, {}, executor_.get()});
  ASSERT_TRUE(connected) << connected.error().message;
  EXPECT_EQ(loadRepoConfigForAccount(ALICE), connected->configFile);
}

}  // namespace
}  // namespace zelvora::vault
