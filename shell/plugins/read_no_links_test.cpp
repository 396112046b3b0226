// Reading a checked file without following links, on real files: links
// anywhere on the path, special files and sizes around the limit.
#include "shell/plugins/read_no_links.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "base/testing/temp_dir.h"

namespace zelvora::shell {
namespace {

namespace fs = std::filesystem;

TEST(ReadNoLinksTest, ReadsOnlyARegularFileReachedWithoutLinksAndNoMoreThanTheLimit) {
  base::testing::TempDir temp{"zelvora-read"};
  const auto root = temp.path();
  fs::create_directories(root / "dir");
  std::ofstream(root / "dir" / "file.txt") << "hello";
  std::ofstream(root / "secret") << "secret";
  fs::create_directory_symlink(root / "dir", root / "dir-link");
  fs::create_symlink(root / "secret", root / "dir" / "file-link");
  ASSERT_EQ(::mkfifo((root / "dir" / "fifo").c_str(), 0600), 0);
  // /proc reports a size of 0 for a file with content: the limit must hold
  // for what is read, not for what fstat said.
  const auto proc = "/proc/" + std::to_string(::getpid()) + "/status";
  struct Case {
    fs::path path;
    std::size_t limit;
    std::string expected;  // the content, or the error code
  } cases[] = {
      {root / "dir" / "file.txt", 16, "hello"},
      {root / "dir" / "file.txt", 5, "hello"},
      {root / "dir" / "file.txt", 4, "FS_FILE_TOO_LARGE"},
      {root / "dir-link" / "file.txt", 16, "PERMISSION_DENIED"},  // a link in a folder of the path
      {root / "dir" / "file-link", 16, "PERMISSION_DENIED"},      // the file itself a link
      {root / "dir" / "fifo", 16, "FS_NOT_FOUND"},                // not read, and no wait for a writer
      {root / "dir", 16, "FS_NOT_FOUND"},
      {root / "dir" / "missing", 16, "FS_NOT_FOUND"},
      {root / "dir" / "file.txt" / "below", 16, "FS_NOT_FOUND"},
      {proc, 16, "FS_FILE_TOO_LARGE"},
  };
  for (const auto& c : cases) {
    const auto read = readFileNoLinks(c.path, c.limit);
    EXPECT_EQ(read ? *read : read.error().code, c.expected) << c.path << " limit " << c.limit;
  }
  const auto whole = readFileNoLinks(proc, 1 << 20);
  ASSERT_TRUE(whole) << whole.error().message;
  EXPECT_NE(whole->find("Pid:"), std::string::npos);
}

}  // namespace
}  // namespace zelvora::shell
