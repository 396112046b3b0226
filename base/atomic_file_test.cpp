/*
 * Checks atomic writes through the entries left in a fresh temporary folder. A full replace leaves
 * only the target, with owner-only access. A write in pieces is counted and stays invisible until
 * commit. An uncommitted write that is dropped leaves the old content. A failed create or rename
 * names its step and leaves no temporary behind.
 */
#include "base/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "base/testing/read_file.h"
#include "base/testing/temp_dir.h"

namespace zelvora::base {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::TempDir;

// Names in a folder other than `except`: temporaries left behind show up here.
std::vector<std::string> othersIn(const fs::path& folder, const std::string& except) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename() != except) names.push_back(entry.path().filename().string());
  }
  return names;
}

TEST(AtomicFile, ReplacesTheWholeFileWithOwnerOnlyAccessAndLeavesNoTemporary) {
  TempDir dir;
  const auto target = dir.path() / "store.json";
  // The old content is longer than the new, so a write in place would leave trailing bytes behind.
  std::ofstream(target) << "an older, longer content";
  ASSERT_TRUE(writeFileAtomically(target, "new"));
  EXPECT_EQ(readFile(target), "new");
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  // Masking with 0777 keeps only the permission bits; 0600 is OWNER_ONLY's owner read and write.
  EXPECT_EQ(st.st_mode & 0777, 0600U);
  EXPECT_TRUE(othersIn(dir.path(), "store.json").empty());
}

TEST(AtomicFile, WrittenInPiecesAndInvisibleUntilCommitted) {
  TempDir dir;
  const auto target = dir.path() / "pack";
  {
    auto file = AtomicFile::create(target);
    ASSERT_TRUE(file) << file.error().message;
    ASSERT_TRUE(file->append("abc"));
    ASSERT_TRUE(file->append(std::string(70'000, 'x')));
    // 3 + 70000 bytes.
    EXPECT_EQ(file->size(), 70'003U);
    EXPECT_FALSE(fs::exists(target));
    // An empty `except` matches no name, so this lists every entry: only the temporary, since the
    // target does not exist yet.
    ASSERT_EQ(othersIn(dir.path(), "").size(), 1U);
    EXPECT_TRUE(othersIn(dir.path(), "")[0].starts_with(ATOMIC_TEMP_PREFIX));
    ASSERT_TRUE(file->commit());
  }
  EXPECT_EQ(fs::file_size(target), 70'003U);
  {
    auto dropped = AtomicFile::create(target);
    ASSERT_TRUE(dropped);
    ASSERT_TRUE(dropped->append("never seen"));
  }  // dropped without commit
  // The dropped write changed nothing, and its temporary is gone too.
  EXPECT_EQ(fs::file_size(target), 70'003U);
  EXPECT_TRUE(othersIn(dir.path(), "pack").empty());
}

TEST(AtomicFile, FailuresNameTheStepAndLeaveTheTargetAsItWas) {
  TempDir dir;
  // No folder to put the temporary in.
  auto noFolder = writeFileAtomically(dir.path() / "missing" / "f", "x");
  ASSERT_FALSE(noFolder);
  EXPECT_EQ(noFolder.error().code, FILE_WRITE_FAILED);
  EXPECT_EQ(noFolder.error().kind, ErrorKind::Local);
  EXPECT_EQ(noFolder.error().details["step"], "create");
  EXPECT_NE(noFolder.error().message.find("No such file or directory"), std::string::npos);

  // A folder stands where the file should go: the rename is refused.
  fs::create_directories(dir.path() / "taken" / "inside");
  // Renaming a file over a folder that is not empty is refused, so the error names the target, not
  // the temporary.
  auto taken = writeFileAtomically(dir.path() / "taken", "x");
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error().details["step"], "replace");
  EXPECT_EQ(taken.error().details["path"], (dir.path() / "taken").string());
  EXPECT_TRUE(fs::is_directory(dir.path() / "taken" / "inside"));
  EXPECT_TRUE(othersIn(dir.path(), "taken").empty()) << "the temporary was left behind";
}

}  // namespace
}  // namespace zelvora::base
