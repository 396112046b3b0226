// A backup made with createSnapshot and given back through restoreSnapshot,
// checked by checkRestoredFolder, with the build's real engine (bin/kopia) on
// temporary folders: Turkish names, an empty file, a link and a 50 MB file
// come back byte for byte; an unchanged folder adds almost nothing; what
// cannot be read is named; a cancelled backup records no snapshot.
#include "base/testing/skip_by_hand.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "base/testing/read_file.h"
#include "base/testing/scoped_env.h"
#include "base/testing/temp_dir.h"
#include "core/kopia/executor.h"
#include "core/kopia/folder_check.h"
#include "core/kopia/repository.h"
#include "core/kopia/restore.h"
#include "core/kopia/snapshot_create.h"
#include "core/kopia/testing/test_support.h"

namespace zelvora::kopia {
namespace {

namespace fs = std::filesystem;
using base::testing::readFile;
using base::testing::ScopedEnv;
using base::testing::TempDir;

constexpr std::size_t BIG_FILE_BYTES = 50U * 1024U * 1024U;

// Files by relative path with their bytes, links as "-> target".
std::map<std::string, std::string> contentOf(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const auto rel = fs::relative(it->path(), root).string();
    if (it->is_symlink()) {
      out[rel] = "-> " + fs::read_symlink(it->path()).string();
    } else if (it->is_regular_file()) {
      out[rel] = readFile(it->path());
    } else if (it->is_directory()) {
      out[rel + "/"] = "";
    }
  }
  return out;
}

void writeBytes(const fs::path& path, std::size_t size, std::uint32_t seed) {
  std::string data(size, '\0');
  std::uint32_t x = seed;
  for (auto& c : data) {  // xorshift: incompressible, deterministic
    x ^= x << 13U;
    x ^= x >> 17U;
    x ^= x << 5U;
    c = static_cast<char>(x & 0xFFU);
  }
  std::ofstream(path, std::ios::binary) << data;
}

class BackupEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (engine_.empty()) ZELVORA_SKIP_BY_HAND() << "bin/kopia is not built";
    sidecar_.emplace(KOPIA_PATH_ENV, engine_);
    executor_ = *createSidecarExecutor(KOPIA_SIDECAR_NAME);
    fs::create_directories(dir_.path() / "configs");
    const auto backend = KopiaRepoConfig::filesystem(dir_.str("repo"));
    ASSERT_TRUE(createRepository(*executor_, {config(), &password_, &backend}));
  }

  fs::path makeSource() {
    const fs::path src = dir_.path() / "Müşteri Dosyaları";
    fs::create_directories(src / "Logo Tiger" / "2026 Ocak");
    std::ofstream(src / "boş.txt");
    std::ofstream(src / "Logo Tiger" / "ÇIĞŞÜÖ beyanname.xml") << "<beyan tutar=\"1.250,00 ₺\"/>\n";
    writeBytes(src / "Logo Tiger" / "2026 Ocak" / "büyük veri.mdf", BIG_FILE_BYTES, 2463534242U);
    fs::create_symlink("Logo Tiger/ÇIĞŞÜÖ beyanname.xml", src / "kısayol");
    return src;
  }

  std::expected<CreatedSnapshot, KopiaError> backUp(const fs::path& source, std::vector<EngineProgress>* seen = nullptr,
                                                    base::CancelToken* cancel = nullptr) {
    return createSnapshot(*executor_,
                          {.sourceDir = source.string(), .configFile = config(), .repoPassword = &password_,
                           .tags = {{"document_year", "2026"}, {"mukellef_id", "mk_01"}}, .excludePatterns = {},
                           .cancel = cancel},
                          [&](const EngineProgress& p) {
                            if (seen) seen->push_back(p);
                            if (cancel) cancel->cancel();
                          });
  }

  std::size_t snapshotCount() {
    auto list = executor_->run({"--config-file", config(), "snapshot", "list", "--json"},
                               KopiaExecOptions{.env = {}, .secretEnv = {}, .password = &password_});
    if (!list) return 0;
    auto parsed = parseKopiaJson(list->stdoutText, "snapshot list");
    return parsed ? parsed->size() : 0;
  }

  std::string config() const { return dir_.str("configs/acc.config"); }

  std::string engine_ = testing::engineBinary();
  TempDir dir_;
  std::optional<ScopedEnv> sidecar_;
  std::shared_ptr<const KopiaExecutor> executor_;
  base::SecretBytes password_ = base::SecretBytes::fromText("türkçe parola 42");
};

TEST_F(BackupEngineTest, BacksUpAndGivesBackByteForByteVerified) {
  const auto source = makeSource();
  std::vector<EngineProgress> seen;
  auto made = backUp(source, &seen);
  ASSERT_TRUE(made) << made.error().message << "\n" << made.error().stderrText.value_or("");
  EXPECT_EQ(made->files, 3U);
  EXPECT_GE(made->sizeOriginal, BIG_FILE_BYTES);
  EXPECT_EQ(made->skippedCount, 0U);
  EXPECT_EQ(made->record["tags"]["document_year"], "2026");
  EXPECT_EQ(made->record["tags"]["mukellef_id"], "mk_01");
  ASSERT_FALSE(seen.empty()) << "no progress line was read";
  EXPECT_EQ(seen.back().filesTotal, std::optional<std::uint64_t>(3U));
  EXPECT_TRUE(seen.back().bytesTotal.has_value());

  const fs::path target = dir_.path() / "yeni klasör";
  auto restored = restoreSnapshot(*executor_, {made->id, target.string(), config(), &password_}, {});
  ASSERT_TRUE(restored) << restored.error().message << "\n" << restored.error().stderrTail.value_or("");
  EXPECT_EQ(contentOf(target), contentOf(source));

  auto checked = checkRestoredFolder(*executor_, {made->id, target.string(), config(), &password_}, {});
  ASSERT_TRUE(checked) << checked.error().message << "\n" << checked.error().stderrText.value_or("");
  EXPECT_TRUE(checked->allVerified());
  EXPECT_EQ(checked->verified, 3U);
  EXPECT_EQ(checked->symlinks, 1U);

  // One changed byte, one missing file: both named.
  {
    std::fstream f(target / "Logo Tiger" / "2026 Ocak" / "büyük veri.mdf", std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(BIG_FILE_BYTES / 2);
    f.put('\x5a');
  }
  fs::remove(target / "boş.txt");
  auto damaged = checkRestoredFolder(*executor_, {made->id, target.string(), config(), &password_}, {});
  ASSERT_TRUE(damaged) << damaged.error().message;
  EXPECT_EQ(damaged->verified, 1U);
  ASSERT_EQ(damaged->problems.size(), 2U);
  EXPECT_EQ(damaged->problems[0], "Logo Tiger/2026 Ocak/büyük veri.mdf: content differs");
  EXPECT_EQ(damaged->problems[1], "boş.txt: missing");
}

TEST_F(BackupEngineTest, AnUnchangedFolderAddsAlmostNothing) {
  const auto source = makeSource();
  auto first = backUp(source);
  ASSERT_TRUE(first) << first.error().message;
  auto second = backUp(source);
  ASSERT_TRUE(second) << second.error().message;
  EXPECT_NE(second->id, first->id);
  EXPECT_GE(first->storedBytes, BIG_FILE_BYTES);
  EXPECT_LT(second->storedBytes, 64U * 1024U) << "an unchanged folder stored " << second->storedBytes << " bytes";
  EXPECT_EQ(second->files, first->files);
}

TEST_F(BackupEngineTest, TheJobsExcludePatternsLeaveFilesOut) {
  const auto source = makeSource();
  auto made = createSnapshot(*executor_,
                             {.sourceDir = source.string(), .configFile = config(), .repoPassword = &password_,
                              .tags = {}, .excludePatterns = {"*.MDF", " ", "--json"}, .cancel = nullptr},
                             {});
  ASSERT_TRUE(made) << made.error().message << "\n" << made.error().stderrText.value_or("");
  EXPECT_EQ(made->files, 2U);  // the database file is left out; a pattern never reads as a flag
  EXPECT_LT(made->sizeOriginal, BIG_FILE_BYTES);
}

// As root every file is readable; the engine then runs without the
// capabilities that let it read past permissions.
std::string withoutReadOverride(const fs::path& folder, const std::string& engine) {
  if (::geteuid() != 0) return engine;
  if (::access("/usr/bin/setpriv", X_OK) != 0) return {};
  return testing::writeScript(folder / "kopia-no-override",
                              "exec /usr/bin/setpriv --bounding-set=-dac_override,-dac_read_search \"" + engine +
                                  "\" \"$@\"\n");
}

TEST_F(BackupEngineTest, AnUnreadableFileIsNamedAndLeftOut) {
  const fs::path source = dir_.path() / "kaynak";
  fs::create_directories(source / "gizli klasör");
  std::ofstream(source / "okunur.txt") << "açık";
  std::ofstream(source / "kilitli fatura.pdf") << "kapalı";
  std::ofstream(source / "gizli klasör" / "iç.txt") << "iç";
  ::chmod((source / "kilitli fatura.pdf").c_str(), 0);
  ::chmod((source / "gizli klasör").c_str(), 0);
  const auto wrapped = withoutReadOverride(dir_.path(), engine_);
  if (wrapped.empty()) ZELVORA_SKIP_BY_HAND() << "running as root without setpriv";
  ScopedEnv restricted(KOPIA_PATH_ENV, wrapped);

  auto made = backUp(source);
  ::chmod((source / "gizli klasör").c_str(), 0700);
  ASSERT_TRUE(made) << made.error().message << "\n" << made.error().stderrText.value_or("");
  EXPECT_EQ(made->skippedCount, 2U);
  ASSERT_EQ(made->skipped.size(), 2U);
  EXPECT_NE(made->skipped[0].find("gizli klasör"), std::string::npos) << made->skipped[0];
  EXPECT_NE(made->skipped[1].find("kilitli fatura.pdf"), std::string::npos) << made->skipped[1];
  EXPECT_EQ(made->files, 1U);
}

TEST_F(BackupEngineTest, ACancelledBackupRecordsNoSnapshot) {
  const auto source = makeSource();
  ASSERT_TRUE(backUp(source));
  writeBytes(source / "yeni büyük.bin", BIG_FILE_BYTES, 7U);
  base::CancelToken cancel;
  auto stopped = backUp(source, nullptr, &cancel);  // cancelled at the first progress line
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().code, KOPIA_CANCELLED);
  EXPECT_EQ(snapshotCount(), 1U);
}

TEST(CreateSnapshotInput, RefusesWhatWouldReachTheEngineWrongly) {
  const auto password = base::SecretBytes::fromText("p");
  const auto executor = createSidecarExecutor(KOPIA_SIDECAR_NAME);
  ASSERT_TRUE(executor);
  const std::vector<CreateSnapshotInput> cases = {
      {.sourceDir = "göreli/klasör", .configFile = "/c", .repoPassword = &password, .tags = {}, .excludePatterns = {}, .cancel = nullptr},
      {.sourceDir = "/k", .configFile = "", .repoPassword = &password, .tags = {}, .excludePatterns = {}, .cancel = nullptr},
      {.sourceDir = "/k", .configFile = "/c", .repoPassword = nullptr, .tags = {}, .excludePatterns = {}, .cancel = nullptr},
      {.sourceDir = "/k", .configFile = "/c", .repoPassword = &password, .tags = {{"a:b", "x"}}, .excludePatterns = {}, .cancel = nullptr},
  };
  for (const auto& input : cases) {
    auto refused = createSnapshot(**executor, input, {});
    ASSERT_FALSE(refused) << input.sourceDir;
    EXPECT_EQ(refused.error().code, KOPIA_INVALID_ARG);
  }
}

}  // namespace
}  // namespace zelvora::kopia
