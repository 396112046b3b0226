// Restoring a selection from the snapshot browser: the restore flow given
// parts of a snapshot, on the build's real engine. A nested file and a
// folder come back byte for byte and verified into a new folder, alone; a
// second restore over them asks and keeps both; a selection the engine
// cannot take leaves nothing behind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/clock.h"
#include "core/browse/testing/browse_fixture.h"
#include "core/flows/restore_flow.h"
#include "core/kopia/restore.h"

namespace zelvora::browse {
namespace {

namespace fs = std::filesystem;
using flows::RestoreFlow;
using flows::RestorePhase;
using testing::subtree;
using testing::treeOf;
using testing::writeFile;

class SelectionRestore : public testing::EngineRepo {
 protected:
  void SetUp() override {
    EngineRepo::SetUp();
    if (IsSkipped()) return;
    source_ = dir_.path() / "Müşteri Çağrı";
    writeFile(source_ / "E-Fatura" / "2025 Mart" / "FTR2025000000042.xml", "<Invoice>Şürekâ ₺ 1.250,00</Invoice>\n");
    writeFile(source_ / "E-Fatura" / "2025 Mart" / "başka.xml", "<Invoice/>");
    writeFile(source_ / "E-Defter" / "2025-03" / "yevmiye.zip", std::string(70000, 'z') + "son");
    fs::create_directories(source_ / "E-Defter" / "boş ay");
    fs::create_symlink("2025-03/yevmiye.zip", source_ / "E-Defter" / "son defter");
    writeFile(source_ / "kök.txt", "kök");
    id_ = snapshot(source_);
    ASSERT_FALSE(id_.empty());
  }

  flows::RestoreState finish(RestoreFlow& flow) {
    EXPECT_TRUE(waitUntil([&] {
      const auto phase = flow.state().state.phase;
      return phase != RestorePhase::Restoring && phase != RestorePhase::Verifying && phase != RestorePhase::Placing;
    })) << flow.state().toJson().dump();
    return flow.state().state;
  }

  static bool waitUntil(const std::function<bool()>& done) { return testing::waitUntil(done); }

  fs::path source_;
  std::string id_;
  base::SystemClock clock_;
};

TEST_F(SelectionRestore, GivesBackExactlyTheSelectedFileAndFolderVerified) {
  std::vector<nlohmann::json> pushed;
  std::mutex pushedMutex;
  RestoreFlow flow(vault_, executor_, clock_, [&](const nlohmann::json& e) {
    std::lock_guard held(pushedMutex);
    pushed.push_back(e);
  }, "browse_restore");
  const fs::path target = dir_.path() / "geri gelenler" / "Mart";
  auto started = flow.startPaths(id_, {"E-Fatura/2025 Mart/FTR2025000000042.xml", "E-Defter"}, target.string());
  ASSERT_TRUE(started);
  EXPECT_EQ(started->state.phase, RestorePhase::Restoring) << started->toJson().dump();
  EXPECT_THAT(started->state.paths, ::testing::ElementsAre("E-Fatura/2025 Mart/FTR2025000000042.xml", "E-Defter"));

  const auto done = finish(flow);
  ASSERT_EQ(done.phase, RestorePhase::Done) << flow.state().toJson().dump();
  ASSERT_TRUE(done.outcome);
  EXPECT_EQ(done.outcome->files, 2U);
  EXPECT_EQ(done.outcome->verified, 2U);
  EXPECT_EQ(done.outcome->restored, 2U);
  EXPECT_TRUE(done.outcome->problems.empty());

  auto expected = subtree(treeOf(source_), "E-Defter", "E-Defter");
  expected["FTR2025000000042.xml"] = treeOf(source_)["E-Fatura/2025 Mart/FTR2025000000042.xml"];
  EXPECT_EQ(treeOf(target), expected);  // the link, the empty folder, nothing else, no staging left
  {
    std::lock_guard held(pushedMutex);
    ASSERT_FALSE(pushed.empty());
    EXPECT_EQ(pushed.back()["flow"], "browse_restore");
  }

  // Again into the same folder: the flow asks; keeping both leaves the first copies.
  writeFile(target / "FTR2025000000042.xml", "elle değiştirildi");
  ASSERT_TRUE(flow.startPaths(id_, {"E-Fatura/2025 Mart/FTR2025000000042.xml"}, target.string()));
  const auto asked = finish(flow);
  ASSERT_EQ(asked.phase, RestorePhase::Conflict) << flow.state().toJson().dump();
  ASSERT_TRUE(asked.conflict);
  EXPECT_EQ(asked.conflict->count, 1U);
  ASSERT_TRUE(flow.resolve(kopia::ConflictChoice::KeepBoth));
  const auto kept = finish(flow);
  ASSERT_EQ(kept.phase, RestorePhase::Done);
  EXPECT_EQ(kept.outcome->keptBoth, 1U);
  EXPECT_EQ(base::testing::readFile(target / "FTR2025000000042.xml"), "elle değiştirildi");
  EXPECT_EQ(base::testing::readFile(target / "FTR2025000000042 (geri yüklendi).xml"),
            "<Invoice>Şürekâ ₺ 1.250,00</Invoice>\n");
}

TEST_F(SelectionRestore, ASelectionTheEngineCannotTakeLeavesNothingBehind) {
  RestoreFlow flow(vault_, executor_, clock_, {}, "browse_restore");
  const struct {
    const char* what;
    std::vector<std::string> paths;
    const char* key;  // refused before the engine runs; none: the engine fails
  } cases[] = {
      {"a parent step", {"E-Fatura/2025 Mart/başka.xml", "E-Fatura/2025 Mart/../başka.xml"}, "desktop.browse.errorSelection"},
      {"same name from two folders", {"E-Fatura", "E-Defter/E-Fatura"}, "desktop.browse.errorSameName"},
      {"nothing", {}, "desktop.browse.errorNothingSelected"},
      {"a missing path", {"E-Fatura/2025 Nisan"}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path target = dir_.path() / ("hedef " + std::string(c.what));
    auto started = flow.startPaths(id_, c.paths, target.string());
    ASSERT_TRUE(started);
    if (c.key != nullptr) {
      EXPECT_EQ(started->state.phase, RestorePhase::Idle);
      ASSERT_TRUE(started->state.error);
      EXPECT_EQ(started->state.error->key, c.key);
      EXPECT_FALSE(fs::exists(target));
      continue;
    }
    const auto failed = finish(flow);
    EXPECT_EQ(failed.phase, RestorePhase::Failed);
    EXPECT_EQ(failed.errorCode, kopia::KOPIA_RESTORE_FAILED);
    EXPECT_THAT(failed.errorDetail, ::testing::HasSubstr("PATH_NOT_FOUND"));
    EXPECT_TRUE(fs::is_empty(target));  // the staging folder went too
  }
}

}  // namespace
}  // namespace zelvora::browse
