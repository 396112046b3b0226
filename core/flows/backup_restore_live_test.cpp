// The manual backup and the restore flows end to end: a set-up account on the
// development service (child process on loopback), the real engine (the
// build's bin/kopia) on temporary folders. A folder is backed up and
// registered, listed by the service with its size, restored into a new folder
// byte for byte and verified, restored again over itself with each answer to
// the conflict question, and a restore cancelled half-way leaves the target
// as it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "base/testing/folder_contents.h"
#include "base/testing/read_file.h"
#include "core/api/api_fetch.h"
#include "core/api/snapshots.h"
#include "core/flows/testing/live_account.h"
#include "core/flows/backup_flow.h"
#include "core/flows/flow_test_support.h"
#include "core/flows/live_services.h"
#include "core/flows/restore_flow.h"
#include "core/flows/setup_flow.h"
#include "core/kopia/executor.h"

namespace zelvora::flows {
namespace {

namespace fs = std::filesystem;
using base::testing::folderContents;
using base::testing::writeNoise;
using base::testing::readFile;
using testing::waitUntil;

// Limit for each wait on the real engine, which handles a 50 MiB source here.
constexpr auto FLOW_LIMIT = std::chrono::minutes(3);

class BackupRestoreLive : public testing::LiveServiceTest {
 protected:
  BackupRestoreLive() : LiveServiceTest("backup-live") {}

  void SetUp() override {
    LiveServiceTest::SetUp();
    // Returns early when the base set-up skipped or failed, so no account is made.
    if (IsSkipped() || HasFatalFailure()) return;
    useDataFolderInRoot();
    // The address includes the test's name, so each test signs up a distinct account.
    setUpAccount("yedek-" + testName_ + "@ornek.com.tr", session_, vault_, executor_);
    // Services bound to this session and engine, as the app uses them.
    services_ = makeLiveFlowServices(session_, executor_);
  }

  fs::path makeSource() {
    const fs::path src = root_ / "Mükellef Arşivi";
    fs::create_directories(src / "2025 Aralık");
    // An empty file. The Overwrite answer below expects the restore to bring back this empty
    // content.
    std::ofstream(src / "boş.txt");
    std::ofstream(src / "2025 Aralık" / "KDV beyannamesi ÇĞİÖŞÜ.xml") << "<beyan tutar=\"12.500,00 ₺\"/>";
    // 50 MiB of noise makes runs long enough to show a percentage and to be cancelled half-way; it
    // also sets the lower bound on size_original.
    writeNoise(src / "2025 Aralık" / "LG_001_25.mdf", 50U * 1024U * 1024U);
    // A relative link inside the source. It is not counted among the three files.
    fs::create_symlink("2025 Aralık/KDV beyannamesi ÇĞİÖŞÜ.xml", src / "son beyan");
    return src;
  }

  template <typename Flow>
  auto waitFor(Flow& flow, auto phase) {
    // The wait failing is only an expectation, so the state is returned anyway and callers assert
    // on its fields.
    EXPECT_TRUE(waitUntil([&] { return flow.state().state.phase == phase; }, FLOW_LIMIT))
        << flow.state().toJson().dump();
    return flow.state().state;
  }

  session::AuthState session_;
  vault::RepoState vault_;
  base::SystemClock clock_;
  std::shared_ptr<const kopia::KopiaExecutor> executor_ = *kopia::createSidecarExecutor(kopia::KOPIA_SIDECAR_NAME);
  FlowServices services_;
};

TEST_F(BackupRestoreLive, BackUpListRestoreVerifyAndAnswerConflicts) {
  const fs::path source = makeSource();
  testing::EventLog events;
  // The sink records every pushed state for the check below.
  BackupFlow backup(services_, vault_, executor_, clock_, events.sink());
  ASSERT_TRUE(backup.enter());
  auto started = backup.start({.source = source.string(), .musavirId = "", .mukellefId = "",
                               .documentYear = 2025});
  ASSERT_TRUE(started);
  EXPECT_EQ(started->state.phase, BackupPhase::Running);
  const auto done = waitFor(backup, BackupPhase::Done);
  ASSERT_TRUE(done.outcome) << backup.state().toJson().dump();
  EXPECT_TRUE(done.outcome->registered) << done.errorCode << " " << done.errorDetail;
  EXPECT_EQ(done.outcome->files, 3U);
  EXPECT_EQ(done.outcome->skippedCount, 0U);
  const auto pushed = events.all();
  // At least one pushed Running state carried a percentage.
  EXPECT_TRUE(std::ranges::any_of(pushed, [](const nlohmann::json& e) {
    return e["state"]["phase"] == "running" && e["state"]["progress"]["percent"].is_number();
  })) << "no running state with a percentage was pushed";

  // The service lists it with its size and year.
  auto listed = api::listSnapshots(session_.accessToken().get(), {.documentYear = 2025});
  ASSERT_TRUE(listed);
  ASSERT_EQ((*listed)["data"].size(), 1U);
  const auto& record = (*listed)["data"][0];
  EXPECT_EQ(record["kopia_snapshot_id"], done.outcome->snapshotId);
  // The account has an id, so the source path recorded is the folder as given.
  EXPECT_EQ(record["source_path"], source.string());
  EXPECT_EQ(record["file_count"], 3);
  // At least the noise file's 50 MiB.
  EXPECT_GE(std::stoull(record["size_original"].get<std::string>()), 50U * 1024U * 1024U);
  EXPECT_GT(std::stoull(record["size_compressed"].get<std::string>()), 0U);

  // Restored into a new folder: byte for byte, every file verified.
  RestoreFlow restore(vault_, executor_, clock_, events.sink());
  const fs::path target = root_ / "Geri Yüklenen";
  // The target does not exist yet, so no conflict is asked about.
  ASSERT_TRUE(restore.start(done.outcome->snapshotId, target.string()));
  auto restored = waitFor(restore, RestorePhase::Done);
  ASSERT_TRUE(restored.outcome);
  EXPECT_EQ(restored.outcome->files, 3U);
  EXPECT_EQ(restored.outcome->verified, 3U);
  EXPECT_EQ(restored.outcome->restored, 3U);
  // Names and contents of both folders match.
  EXPECT_EQ(folderContents(target), folderContents(source));

  // Again over the same folder, where one file was changed: the flow asks.
  struct Answer {
    kopia::ConflictChoice choice;
    std::string expectedOriginal;  // what "boş.txt" holds afterwards
    bool keptCopy;
  };
  // Skip keeps the user's note. KeepBoth keeps it and writes the restored copy under a second
  // name. Overwrite puts back the empty original.
  const Answer answers[] = {{kopia::ConflictChoice::Skip, "kullanıcının notu", false},
                            {kopia::ConflictChoice::KeepBoth, "kullanıcının notu", true},
                            {kopia::ConflictChoice::Overwrite, "", false}};
  for (const auto& a : answers) {
    // Each pass rewrites the note and removes any kept copy, so the answers do not depend on one
    // another.
    std::ofstream(target / "boş.txt", std::ios::trunc) << "kullanıcının notu";
    fs::remove(target / "boş (geri yüklendi).txt");
    ASSERT_TRUE(restore.start(done.outcome->snapshotId, target.string()));
    auto asked = waitFor(restore, RestorePhase::Conflict);
    ASSERT_TRUE(asked.conflict);
    EXPECT_EQ(asked.conflict->count, 4U);  // every entry of the snapshot is there already
    EXPECT_EQ(readFile(target / "boş.txt"), "kullanıcının notu") << "nothing is replaced before the answer";
    // resolve() finishes the restore before replying, so the files can be checked at once.
    auto answered = restore.resolve(a.choice);
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->state.phase, RestorePhase::Done);
    EXPECT_EQ(readFile(target / "boş.txt"), a.expectedOriginal) << kopia::conflictChoiceName(a.choice);
    EXPECT_EQ(fs::exists(target / "boş (geri yüklendi).txt"), a.keptCopy) << kopia::conflictChoiceName(a.choice);
    // No staging folder is left in the target after any answer.
    for (const auto& entry : fs::directory_iterator(target)) {
      EXPECT_FALSE(entry.path().filename().string().starts_with(kopia::STAGING_PREFIX)) << entry.path();
    }
  }
}

TEST_F(BackupRestoreLive, ACancelledRestoreLeavesTheTargetAsItWas) {
  const fs::path source = makeSource();
  BackupFlow backup(services_, vault_, executor_, clock_);
  // No year, so the snapshot carries no year tag.
  ASSERT_TRUE(backup.start({.source = source.string(), .musavirId = "", .mukellefId = "", .documentYear = {}}));
  const auto done = waitFor(backup, BackupPhase::Done);
  ASSERT_TRUE(done.outcome);

  const fs::path target = root_ / "dolu hedef";
  fs::create_directories(target);
  std::ofstream(target / "önceden.txt") << "dokunulmamalı";
  RestoreFlow restore(vault_, executor_, clock_);
  ASSERT_TRUE(restore.start(done.outcome->snapshotId, target.string()));
  // Cancelled once the engine has written part of it (or verifies it).
  ASSERT_TRUE(waitUntil(
      [&] {
        const auto s = restore.state().state;
        return (s.phase == RestorePhase::Restoring && s.progress.percent) || s.phase == RestorePhase::Verifying;
      },
      FLOW_LIMIT))
      << restore.state().toJson().dump();
  ASSERT_TRUE(restore.cancel());
  const auto ended = waitFor(restore, RestorePhase::Cancelled);
  EXPECT_EQ(ended.phase, RestorePhase::Cancelled);
  // The target holds only its original file, unchanged.
  EXPECT_EQ(folderContents(target), (std::map<std::string, std::string>{{"önceden.txt", "dokunulmamalı"}}));
}

TEST_F(BackupRestoreLive, RefusedRequestsStartNothing) {
  const fs::path source = makeSource();
  BackupFlow backup(services_, vault_, executor_, clock_);
  // One request per rule, each breaking only that rule, with the key it must give.
  const struct {
    BackupRequest request;
    const char* key;
  } cases[] = {
      {{.source = "", .musavirId = "", .mukellefId = "", .documentYear = {}}, "desktop.backup.errorPickFirst"},
      {{.source = (root_ / "yok").string(), .musavirId = "", .mukellefId = "", .documentYear = {}},
       "desktop.backup.errorSourceMissing"},
      {{.source = "göreli", .musavirId = "", .mukellefId = "", .documentYear = {}}, "desktop.backup.errorSourceMissing"},
      {{.source = source.string(), .musavirId = "12345", .mukellefId = "", .documentYear = {}},
       "desktop.backup.errorMusavirId"},
      {{.source = source.string(), .musavirId = "", .mukellefId = "mk_kısa", .documentYear = {}},
       "desktop.backup.errorMukellefId"},
      {{.source = source.string(), .musavirId = "", .mukellefId = "", .documentYear = 1899},
       "desktop.backup.errorYear"},
  };
  // The same flow is reused: each refusal leaves it Idle, so the next start() is not busy.
  for (const auto& c : cases) {
    auto r = backup.start(c.request);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->state.phase, BackupPhase::Idle) << c.key;
    EXPECT_EQ(r->state.error, ErrorRef::ofKey(c.key));
  }
  // With the vault locked, the repository password is gone, so start() refuses before any check of
  // the session.
  vault_.lock();
  auto locked = backup.start({.source = source.string(), .musavirId = "", .mukellefId = "", .documentYear = {}});
  EXPECT_EQ(locked->state.error, ErrorRef::ofKey("desktop.backup.errorRepoLocked"));
  // The service holds no records: no refused request reached the engine or the service.
  auto listed = api::listSnapshots(session_.accessToken().get());
  ASSERT_TRUE(listed);
  EXPECT_TRUE((*listed)["data"].empty());
}

}  // namespace
}  // namespace zelvora::flows
