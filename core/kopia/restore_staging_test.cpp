// Placing staged files into a target that already holds some: each choice,
// folders merging, a folder never replaced, and the staging folder gone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "base/testing/read_file.h"
#include "base/testing/temp_dir.h"
#include "core/kopia/restore_staging.h"

namespace zelvora::kopia {
namespace {

namespace fs = std::filesystem;
using base::testing::readFile;
using base::testing::TempDir;

std::map<std::string, std::string> filesIn(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file()) out[fs::relative(e.path(), root).string()] = readFile(e.path());
  }
  return out;
}

void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

// The target holds a changed "fatura.pdf", a folder "Ocak" with one file of
// its own, and a folder where the snapshot has a file "rapor".
struct Fixture {
  TempDir dir;
  fs::path target = dir.path() / "hedef";
  fs::path staging;

  Fixture() {
    write(target / "fatura.pdf", "eski");
    write(target / "Ocak" / "kendi.txt", "kullanıcının");
    write(target / "rapor" / "içerik.txt", "klasör");
    auto made = makeStagingFolder(target);
    EXPECT_TRUE(made);
    staging = *made;
    write(staging / "fatura.pdf", "yeni");
    write(staging / "Ocak" / "beyan.xml", "beyan");
    write(staging / "Ocak" / "kendi.txt", "yedekteki");
    write(staging / "rapor", "dosya");
    write(staging / "Şubat" / "a.txt", "a");
  }
};

TEST(RestoreStaging, FindsTakenPlacesAndPlacesByChoice) {
  struct Case {
    ConflictChoice choice;
    std::map<std::string, std::string> expected;
    std::uint64_t placed, skipped;
  };
  const std::map<std::string, std::string> untouched = {
      {"rapor/içerik.txt", "klasör"}, {"Ocak/beyan.xml", "beyan"}, {"Şubat/a.txt", "a"}};
  auto with = [&](std::map<std::string, std::string> extra) {
    extra.insert(untouched.begin(), untouched.end());
    return extra;
  };
  const Case cases[] = {
      {ConflictChoice::Overwrite,
       with({{"fatura.pdf", "yeni"}, {"Ocak/kendi.txt", "yedekteki"}, {"rapor (geri yüklendi)", "dosya"}}), 5, 0},
      {ConflictChoice::KeepBoth,
       with({{"fatura.pdf", "eski"}, {"fatura (geri yüklendi).pdf", "yeni"}, {"Ocak/kendi.txt", "kullanıcının"},
             {"Ocak/kendi (geri yüklendi).txt", "yedekteki"}, {"rapor (geri yüklendi)", "dosya"}}),
       5, 0},
      {ConflictChoice::Skip, with({{"fatura.pdf", "eski"}, {"Ocak/kendi.txt", "kullanıcının"}}), 2, 3},
  };
  for (const auto& c : cases) {
    Fixture f;
    auto scan = scanStaged(f.staging, f.target);
    ASSERT_TRUE(scan);
    EXPECT_EQ(scan->files, 5U);
    EXPECT_EQ(scan->conflicts, 3U);
    EXPECT_EQ(scan->examples, (std::vector<std::string>{"Ocak/kendi.txt", "fatura.pdf", "rapor"}));

    const auto report = placeStaged(f.staging, f.target, c.choice);
    EXPECT_TRUE(report.failures.empty());
    EXPECT_EQ(report.placed, c.placed) << conflictChoiceName(c.choice);
    EXPECT_EQ(report.skipped, c.skipped) << conflictChoiceName(c.choice);
    EXPECT_EQ(filesIn(f.target), c.expected) << conflictChoiceName(c.choice);
    EXPECT_FALSE(fs::exists(f.staging));
  }
}

TEST(RestoreStaging, KeptCopiesGetTheNextFreeName) {
  EXPECT_EQ(keptBothName("rapor.pdf", 1, false), "rapor (geri yüklendi).pdf");
  EXPECT_EQ(keptBothName("rapor.pdf", 2, false), "rapor (geri yüklendi 2).pdf");
  EXPECT_EQ(keptBothName(".bashrc", 1, false), ".bashrc (geri yüklendi)");
  EXPECT_EQ(keptBothName("Ocak.2026", 1, true), "Ocak.2026 (geri yüklendi)");

  Fixture f;
  write(f.target / "fatura (geri yüklendi).pdf", "daha önce");
  placeStaged(f.staging, f.target, ConflictChoice::KeepBoth);
  EXPECT_EQ(readFile(f.target / "fatura (geri yüklendi).pdf"), "daha önce");
  EXPECT_EQ(readFile(f.target / "fatura (geri yüklendi 2).pdf"), "yeni");
}

TEST(RestoreStaging, AStagingFolderNeedsAnAbsoluteFolder) {
  TempDir dir;
  write(dir.path() / "dosya", "x");
  EXPECT_FALSE(makeStagingFolder("göreli"));
  EXPECT_FALSE(makeStagingFolder(dir.path() / "dosya"));
  auto fresh = makeStagingFolder(dir.path() / "yeni" / "iç");
  ASSERT_TRUE(fresh);
  EXPECT_TRUE(fs::is_directory(*fresh));
  EXPECT_TRUE(fresh->filename().string().starts_with(STAGING_PREFIX));
  EXPECT_TRUE(removeStaging(*fresh));
}

}  // namespace
}  // namespace zelvora::kopia
