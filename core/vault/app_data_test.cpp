#include "core/vault/app_data.h"

#include <gtest/gtest.h>

#include "base/testing/read_file.h"
#include "base/testing/scoped_env.h"
#include "base/testing/temp_dir.h"
#include "core/kopia/testing/test_support.h"

namespace zelvora::vault {
namespace {

using base::testing::ScopedEnv;

TEST(AppData, FollowsTheDesktopConventionsWithAnOverride) {
  struct Case {
    const char* name;
    std::optional<std::string> override, xdg, home;
    std::string expected;
  };
  const std::vector<Case> cases{
      {"override wins", "/srv/zelvora", "/xdg", "/home/u", "/srv/zelvora"},
      {"XDG data home", std::nullopt, "/xdg", "/home/u", "/xdg/com.zelvora.desktop"},
      {"relative XDG ignored", std::nullopt, "rel/xdg", "/home/u", "/home/u/.local/share/com.zelvora.desktop"},
      {"empty override ignored", "", std::nullopt, "/home/u", "/home/u/.local/share/com.zelvora.desktop"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv o(APP_DATA_DIR_ENV, c.override);
    ScopedEnv x("XDG_DATA_HOME", c.xdg);
    ScopedEnv h("HOME", c.home);
    auto dir = getAppDataDir();
    ASSERT_TRUE(dir);
    EXPECT_EQ(*dir, c.expected);
  }
}

TEST(AppData, JoinPathUsesTheSeparatorOnce) {
  EXPECT_EQ(joinPath({"/a", "Zelvora", "configs", "x.config"}), "/a/Zelvora/configs/x.config");
  EXPECT_EQ(joinPath({"/a/", "b"}), "/a/b");
  EXPECT_EQ(joinPath({"/a", "/b"}), "/b");  // an absolute piece starts anew, as the platform's paths do
}

}  // namespace
}  // namespace zelvora::vault
