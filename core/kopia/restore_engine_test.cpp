// The bridge against the build's real engine (bin/kopia) on temporary folders:
// repository commands, a snapshot made with the engine and restored by
// restoreSnapshot with live progress.
#include "base/testing/skip_by_hand.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "core/kopia/executor.h"
#include "records/kopia_output.h"
#include "core/kopia/repository.h"
#include "core/kopia/restore.h"
#include "base/testing/read_file.h"
#include "base/testing/scoped_env.h"
#include "base/testing/temp_dir.h"
#include "core/kopia/testing/test_support.h"

namespace zelvora::kopia {
namespace {

namespace fs = std::filesystem;
using base::testing::readFile;
using base::testing::ScopedEnv;
using base::testing::TempDir;

// Every regular file under `root` by relative path, with its bytes.
std::map<std::string, std::string> filesUnder(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) {
      out[fs::relative(entry.path(), root).string()] = readFile(entry.path());
    }
  }
  return out;
}

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (engine_.empty()) {
      ZELVORA_SKIP_BY_HAND() << "bin/kopia is not built";
    }
    sidecar_.emplace(KOPIA_PATH_ENV, engine_);
    executor_ = *createSidecarExecutor(KOPIA_SIDECAR_NAME);
  }

  void makeSource() {
    const fs::path src = dir_.path() / "kaynak";
    fs::create_directories(src / "Logo Tiger" / "2026");
    std::ofstream(src / "boş.txt");
    std::ofstream(src / "Logo Tiger" / "ÇIĞŞÜÖ beyanname.xml") << "<beyan tutar=\"1.250,00 ₺\"/>\n";
    std::string big;
    std::uint32_t x = 2463534242U;
    for (int i = 0; i < 512 * 1024; ++i) {  // xorshift: incompressible, deterministic
      x ^= x << 13U;
      x ^= x >> 17U;
      x ^= x << 5U;
      big.push_back(static_cast<char>(x & 0xFFU));
    }
    std::ofstream(src / "Logo Tiger" / "2026" / "LG_001.mdf", std::ios::binary) << big;
  }

  std::string snapshot() {
    auto made = executor_->run({"--config-file", config(), "snapshot", "create", (dir_.path() / "kaynak").string(),
                                "--json"},
                               KopiaExecOptions{.env = {}, .secretEnv = {}, .password = &password_});
    EXPECT_TRUE(made) << (made ? "" : made.error().message + " " + made.error().stderrText.value_or(""));
    if (!made) {
      return {};
    }
    auto record = parseKopiaJson(made->stdoutText, "snapshot create");
    EXPECT_TRUE(record);
    return record ? record->value("id", "") : "";
  }

  std::string config() const { return dir_.str("configs/acc.config"); }

  std::string engine_ = testing::engineBinary();
  TempDir dir_;
  std::optional<ScopedEnv> sidecar_;
  std::shared_ptr<const KopiaExecutor> executor_;
  base::SecretBytes password_ = base::SecretBytes::fromText("türkçe parola 42");
  KopiaRepoConfig backend_ = KopiaRepoConfig::filesystem(dir_.str("repo"));
};

TEST_F(EngineTest, RepositoryCommandsRunForReal) {
  fs::create_directories(dir_.path() / "configs");
  ASSERT_TRUE(createRepository(*executor_, {config(), &password_, &backend_}));

  auto status = repositoryStatus(*executor_, config());
  ASSERT_TRUE(status) << status.error().message;
  EXPECT_EQ((*status)["storage"]["type"], "filesystem");

  auto again = createRepository(*executor_, {config(), &password_, &backend_});
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().code, KOPIA_REPO_INIT_FAILED);
  EXPECT_EQ(again.error().message.rfind("Repository oluşturulamadı: Kopia sidecar başarısız: --config-file (exit ", 0), 0U)
      << again.error().message;
  EXPECT_FALSE(again.error().stderrText.value_or("").empty());

  ASSERT_TRUE(disconnectRepository(*executor_, config()));
  const auto wrong = base::SecretBytes::fromText("yanlış parola");
  auto refused = connectRepository(*executor_, {config(), &wrong, &backend_});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, KOPIA_REPO_OPEN_FAILED);
  auto connected = connectRepository(*executor_, {config(), &password_, &backend_});
  ASSERT_TRUE(connected) << connected.error().message << " " << connected.error().stderrText.value_or("");

}

TEST_F(EngineTest, RestoresASnapshotByteForByteWithProgress) {
  fs::create_directories(dir_.path() / "configs");
  ASSERT_TRUE(createRepository(*executor_, {config(), &password_, &backend_}));
  makeSource();
  const std::string id = snapshot();
  ASSERT_FALSE(id.empty());
  auto list = executor_->run({"--config-file", config(), "snapshot", "list", "--json"},
                             KopiaExecOptions{.env = {}, .secretEnv = {}, .password = &password_});
  ASSERT_TRUE(list);
  auto parsed = parseKopiaJson(list->stdoutText, "snapshot list");
  ASSERT_TRUE(parsed);
  const auto valid = records::kopiaSnapshotListSchema().parse(*parsed);
  EXPECT_TRUE(valid) << valid.error().description();
  ASSERT_EQ(parsed->size(), 1U);
  EXPECT_EQ((*parsed)[0]["id"], id);

  std::vector<RestoreProgressEvent> events;
  const fs::path target = dir_.path() / "geri yükleme hedefi";
  auto restored = restoreSnapshot(*executor_, {id, target.string(), config(), &password_},
                                  [&](const RestoreProgressEvent& e) { events.push_back(e); });
  ASSERT_TRUE(restored) << restored.error().message << "\n" << restored.error().stderrTail.value_or("");
  EXPECT_EQ(restored->exitCode, 0);
  EXPECT_EQ(filesUnder(target), filesUnder(dir_.path() / "kaynak"));

  ASSERT_GE(events.size(), 3U);
  EXPECT_EQ(events.front().phase, RestoreProgressPhase::started);
  EXPECT_EQ(events.back().phase, RestoreProgressPhase::completed);
  EXPECT_TRUE(std::ranges::any_of(events, [](const RestoreProgressEvent& e) {
    return e.phase == RestoreProgressPhase::progress && e.percent.has_value();
  })) << "no progress event carried a percentage";
}

TEST_F(EngineTest, UnknownSnapshotFailsWithTheStderrTail) {
  fs::create_directories(dir_.path() / "configs");
  ASSERT_TRUE(createRepository(*executor_, {config(), &password_, &backend_}));
  std::vector<RestoreProgressEvent> events;
  auto failed = restoreSnapshot(*executor_, {"0123456789abcdef", dir_.str("out"), config(), &password_},
                                [&](const RestoreProgressEvent& e) { events.push_back(e); });
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, KOPIA_RESTORE_FAILED);
  ASSERT_TRUE(failed.error().exitCode);
  EXPECT_NE(*failed.error().exitCode, 0);
  EXPECT_FALSE(failed.error().stderrTail.value_or("").empty());
  EXPECT_EQ(events.back().phase, RestoreProgressPhase::error);
  EXPECT_TRUE(events.back().message.starts_with("Kopia exit ")) << events.back().message;
}

}  // namespace
}  // namespace zelvora::kopia
