// The user folders the file-system scope may use, on real folders: a folder
// that is the home folder, holds it, or is "/" is left out, however it is
// spelled.
#include "shell/app/scope_dirs.h"

#include <gtest/gtest.h>

#include "base/testing/temp_dir.h"

namespace zelvora::shell {
namespace {

namespace fs = std::filesystem;

TEST(ScopeDirsTest, AUserFolderThatIsOrHoldsTheHomeFolderIsLeftOut) {
  base::testing::TempDir temp{"zelvora-scope"};
  const auto root = temp.path();
  const auto home = root / "home" / "u";
  fs::create_directories(home / "Documents");
  fs::create_directories(root / "home" / "u2");
  fs::create_directories(root / "data" / "Documents");
  fs::create_directory_symlink(home, root / "home-link");
  fs::create_directory_symlink(home / "Documents", root / "docs-link");
  struct Case {
    fs::path dir;
    bool kept;
  } cases[] = {
      {home / "Documents", true},
      {home / "Documents" / "", true},
      {root / "docs-link", true},           // a link to a folder inside the home folder
      {root / "data" / "Documents", true},  // outside the home folder, not above it
      {root / "home" / "u2", true},         // shares a prefix with the home folder's name only
      {home / "Downloads", true},           // not created yet
      {home, false},                        // the xdg way of disabling a user folder
      {home / "", false},
      {home / "Documents" / "..", false},
      {root / "home-link", false},
      {root / "home", false},
      {"/", false},
      {"//", false},
      {"Documents", false},
      {"", false},
  };
  for (const auto& c : cases) {
    const auto kept = confinedUserDir(c.dir, home);
    EXPECT_EQ(!kept.empty(), c.kept) << c.dir;
    if (c.kept) {
      EXPECT_EQ(kept, c.dir);
    }
  }
}

}  // namespace
}  // namespace zelvora::shell
