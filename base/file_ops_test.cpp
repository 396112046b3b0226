// The file operations std::filesystem has no portable form for, and the
// element-wise containment check the scope checks rely on.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/file_ops.h"
#include "base/native_file.h"
#include "base/path_within.h"
#include "base/testing/read_file.h"
#include "base/testing/temp_dir.h"

namespace zelvora::base {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::TempDir;

TEST(PathWithin, ComparesWholeElementsNeverText) {
  struct Case {
    const char* path;
    const char* folder;
    bool within;
  };
  // The trailing-slash cases show that a folder given as ".../data/" still contains itself and its
  // children. The "database" case shows that a shared text prefix is not containment. The ".."
  // case is true because isWithin compares the elements as written, so callers must normalise
  // first. An empty folder contains nothing.
  const Case cases[] = {
      {"/home/elif/data/secrets/key", "/home/elif/data", true},
      {"/home/elif/data", "/home/elif/data", true},
      {"/home/elif/data", "/home/elif/data/", true},
      {"/home/elif/data/x", "/home/elif/data/", true},
      {"/home/elif/database/key", "/home/elif/data", false},  // a text prefix, another folder
      {"/home/elif", "/home/elif/data", false},
      {"/home/elif/data/../other", "/home/elif/data", true},  // lexical only: give normalised paths
      {"/anything", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isWithin(c.path, c.folder), c.within) << c.path << " in " << c.folder;
  }
}

TEST(NativeFile, ReadingWithoutFollowingRefusesALinkButReadsTheFile) {
  TempDir dir;
  const auto file = dir.path() / "belge.txt";
  std::ofstream(file) << "içerik";
  fs::create_symlink(file, dir.path() / "link");

  // Without following, O_NOFOLLOW makes open fail on the link with ELOOP, which std::errc calls
  // too_many_symbolic_link_levels; with following, the same path opens the target.
  auto refused = NativeFile::openForReading(dir.path() / "link", /*followLinks=*/false);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), std::errc::too_many_symbolic_link_levels);
  ASSERT_TRUE(NativeFile::openForReading(dir.path() / "link", /*followLinks=*/true));

  auto opened = NativeFile::openForReading(file, /*followLinks=*/false);
  ASSERT_TRUE(opened);
  // The 64-byte buffer is larger than the file, so one readSome returns the whole content, and the
  // string is then cut to the count read.
  std::string text(64, '\0');
  auto n = opened->readSome(text);
  ASSERT_TRUE(n);
  text.resize(*n);
  EXPECT_EQ(text, "içerik");
  EXPECT_EQ(NativeFile::openForReading(dir.path() / "yok").error(), std::errc::no_such_file_or_directory);
}

TEST(FileOps, PrivateFoldersAreTheOwnersAloneAndNeverReplaceAnything) {
  TempDir dir;
  const auto folder = dir.path() / "staging";
  ASSERT_FALSE(createPrivateFolder(folder));
  // Masking with perms::all drops the set-uid, set-gid and sticky bits, leaving only the nine
  // permission bits to compare with owner_all.
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(createPrivateFolder(folder), std::errc::file_exists);

  auto temp = createPrivateTempFolder(dir.path(), ".onizleme-");
  ASSERT_TRUE(temp);
  EXPECT_EQ(temp->parent_path(), dir.path());
  EXPECT_TRUE(temp->filename().string().starts_with(".onizleme-"));
  EXPECT_EQ(fs::status(*temp).permissions() & fs::perms::all, fs::perms::owner_all);
  // mkdtemp fails when the parent folder does not exist, and that errno comes back unchanged.
  EXPECT_EQ(createPrivateTempFolder(dir.path() / "yok", "x").error(), std::errc::no_such_file_or_directory);
}

TEST(FileOps, RenameNoReplaceMovesOnlyOntoNothing) {
  TempDir dir;
  std::ofstream(dir.path() / "a") << "a";
  std::ofstream(dir.path() / "b") << "b";
  // The refused rename must leave both files as they were, which the read of b checks.
  EXPECT_EQ(renameNoReplace(dir.path() / "a", dir.path() / "b"), std::errc::file_exists);
  EXPECT_EQ(readFile(dir.path() / "b"), "b");
  // Onto a free name the rename succeeds, and the source name is gone afterwards.
  EXPECT_FALSE(renameNoReplace(dir.path() / "a", dir.path() / "c"));
  EXPECT_EQ(readFile(dir.path() / "c"), "a");
  EXPECT_FALSE(fs::exists(dir.path() / "a"));
}

}  // namespace
}  // namespace zelvora::base
