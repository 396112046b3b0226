#include "core/vault/repo_lifecycle.h"

#include <gtest/gtest.h>

#include "core/kopia/testing/recording_executor.h"
#include "base/testing/read_file.h"
#include "base/testing/scoped_env.h"
#include "base/testing/temp_dir.h"
#include "core/kopia/testing/test_support.h"
#include "core/vault/app_data.h"
#include "core/vault/kv_store.h"

namespace zelvora::vault {
namespace {

using kopia::testing::RecordingExecutor;
using base::testing::ScopedEnv;
using base::testing::TempDir;
using Args = std::vector<std::string>;

constexpr const char* ACCOUNT = "acc_01HZX3K4M5N6P7Q8R9S0T1V2W3";

class RepoLifecycleTest : public ::testing::Test {
 protected:
  std::string data(const std::string& rest) const { return joinPath({dir_.str("data"), rest}); }
  std::optional<nlohmann::json> storedKey(const std::string& account) const {
    return (*openStore(REPO_STORE_NAME))->get(std::string(REPO_CONFIG_KEY_PREFIX) + account);
  }

  TempDir dir_;
  ScopedEnv appData_{APP_DATA_DIR_ENV, dir_.str("data")};
  base::SecretBytes password_ = base::SecretBytes::fromText("hkdf-repo-password");
  RecordingExecutor exec_;
};

TEST_F(RepoLifecycleTest, ResolvesPathsUnderTheApplicationDataFolder) {
  auto paths = resolveRepoPaths("X");
  ASSERT_TRUE(paths);
  EXPECT_EQ(paths->configFile, data("Zelvora/configs/X.config"));
  EXPECT_EQ(paths->repoPath, data("Zelvora/repo/X"));

  EXPECT_EQ(resolveRepoPaths("").error().message, "resolveRepoPaths: accountId zorunlu");
  for (const char* unsafe : {"..", "../other", "a/b", "a\\b", "-rf", "acc 1", "acc\n1"}) {
    auto refused = resolveRepoPaths(unsafe);
    ASSERT_FALSE(refused) << unsafe;
    EXPECT_EQ(refused.error().code, VAULT_INVALID_ARG);
  }
}

TEST_F(RepoLifecycleTest, InitCreatesParentsRunsCreateThenRemembersTheConfigFile) {
  // The parents must exist when kopia runs: it creates the repository folder
  // but not the folders above it.
  struct ParentsCheckingExecutor final : kopia::KopiaExecutor {
    std::expected<kopia::KopiaExecResult, kopia::KopiaError> run(const std::vector<std::string>& args,
                                                                 const kopia::KopiaExecOptions& options) const override {
      parentsExisted = std::filesystem::is_directory(std::filesystem::path(args.at(1)).parent_path()) &&
                       std::filesystem::is_directory(std::filesystem::path(args.at(5).substr(7)).parent_path());
      return inner.run(args, options);
    }
    std::expected<void, kopia::KopiaError> stream(const std::vector<std::string>& args,
                                                  const kopia::KopiaExecOptions& options,
                                                  const kopia::KopiaChunkHandler& onChunk) const override {
      return inner.stream(args, options, onChunk);
    }
    mutable bool parentsExisted = false;
    RecordingExecutor inner;
  } exec;

  auto paths = initLocalRepo({.accountId = ACCOUNT, .password = &password_, .configFile = {}, .repoPath = {},
                              .executor = &exec});
  ASSERT_TRUE(paths) << paths.error().message;
  EXPECT_TRUE(exec.parentsExisted);
  const std::string config = data(std::string("Zelvora/configs/") + ACCOUNT + ".config");
  ASSERT_EQ(exec.inner.calls.size(), 1U);
  EXPECT_EQ(exec.inner.calls[0].args, (Args{"--config-file", config, "repository", "create", "filesystem",
                                            "--path=" + data(std::string("Zelvora/repo/") + ACCOUNT)}));
  EXPECT_EQ(exec.inner.calls[0].password, "hkdf-repo-password");
  EXPECT_EQ(paths->configFile, config);
  EXPECT_EQ(storedKey(ACCOUNT), config);
  EXPECT_EQ(loadRepoConfigForAccount(ACCOUNT), config);
}

TEST_F(RepoLifecycleTest, FailedCreateLeavesNoKeyAndCarriesTheKopiaError) {
  kopia::KopiaError exit1 = kopia::KopiaError::make(kopia::KOPIA_EXEC_FAILED,
                                                    "Kopia sidecar başarısız: --config-file (exit 1)");
  exit1.exitCode = 1;
  exec_.replies.push_back(std::unexpected(exit1));
  auto failed = initLocalRepo({.accountId = ACCOUNT, .password = &password_, .configFile = {}, .repoPath = {},
                               .executor = &exec_});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, "KOPIA_REPO_INIT_FAILED");
  ASSERT_TRUE(failed.error().kopia);
  EXPECT_EQ(failed.error().kopia->message, "Repository oluşturulamadı: Kopia sidecar başarısız: --config-file (exit 1)");
  EXPECT_EQ(failed.error().kopia->exitCode, 1);
  EXPECT_FALSE(storedKey(ACCOUNT));
  EXPECT_FALSE(loadRepoConfigForAccount(ACCOUNT));
}

TEST_F(RepoLifecycleTest, MissingPasswordOrExecutorTouchesNothing) {
  const base::SecretBytes empty;
  for (auto* op : {&initLocalRepo, &connectLocalRepo}) {
    auto failed = op({.accountId = ACCOUNT, .password = &empty, .configFile = {}, .repoPath = {}, .executor = &exec_});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().code, VAULT_INVALID_ARG);
  }
  EXPECT_EQ(initLocalRepo({ACCOUNT, nullptr, {}, {}, &exec_}).error().message, "initLocalRepo: password zorunlu");
  EXPECT_EQ(connectLocalRepo({ACCOUNT, &empty, {}, {}, &exec_}).error().message, "connectLocalRepo: password zorunlu");
  EXPECT_EQ(initLocalRepo({ACCOUNT, &password_, {}, {}, nullptr}).error().message, "initLocalRepo: executor zorunlu");
  EXPECT_TRUE(exec_.calls.empty());
  EXPECT_FALSE(std::filesystem::exists(dir_.str("data")));
}

TEST_F(RepoLifecycleTest, ConnectUsesTheCallersPathsWhenGiven) {
  const std::string config = dir_.str("elsewhere/acc.config");
  const std::string repo = dir_.str("usb disk/repo");
  auto paths = connectLocalRepo({ACCOUNT, &password_, config, repo, &exec_});
  ASSERT_TRUE(paths);
  EXPECT_EQ(exec_.calls.at(0).args,
            (Args{"--config-file", config, "repository", "connect", "filesystem", "--path=" + repo}));
  EXPECT_EQ(loadRepoConfigForAccount(ACCOUNT), config);

  kopia::KopiaError refused = kopia::KopiaError::make(kopia::KOPIA_EXEC_FAILED, "x");
  exec_.replies.push_back(std::unexpected(refused));
  EXPECT_EQ(connectLocalRepo({"acc_other", &password_, {}, {}, &exec_}).error().code, "KOPIA_REPO_OPEN_FAILED");
  EXPECT_FALSE(loadRepoConfigForAccount("acc_other"));
}

TEST_F(RepoLifecycleTest, OnlyANonEmptyTextCountsAsARememberedPath) {
  auto store = *openStore(REPO_STORE_NAME);
  ASSERT_TRUE(store->set("repoConfigFile.empty", ""));
  ASSERT_TRUE(store->set("repoConfigFile.number", 7));
  EXPECT_FALSE(loadRepoConfigForAccount("empty"));
  EXPECT_FALSE(loadRepoConfigForAccount("number"));
  EXPECT_FALSE(loadRepoConfigForAccount("missing"));
  EXPECT_FALSE(loadRepoConfigForAccount(""));
}

}  // namespace
}  // namespace zelvora::vault
