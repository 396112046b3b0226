#include "base/version_order.h"

#include <gtest/gtest.h>

namespace zelvora::base {
namespace {

TEST(VersionOrder, FollowsReleasePrecedence) {
  struct Case {
    const char* older;
    const char* newer;
  };
  // Each pair: the first is older. Text order would get most of these wrong.
  for (const auto& c : std::initializer_list<Case>{
           {"0.1.0", "0.1.1"},
           {"0.9.9", "0.10.0"},
           {"1.2.9", "1.2.10"},
           {"1.9.0", "2.0.0"},
           {"1.0.0-rc.1", "1.0.0"},
           {"1.0.0-alpha", "1.0.0-alpha.1"},
           {"1.0.0-rc.2", "1.0.0-rc.10"},
           {"1.0.0-rc.10", "1.0.0-rc.10.1"},
           {"1.0.0-2", "1.0.0-a"},
           {"1.0.0-beta", "1.0.0-rc.1"},
       }) {
    EXPECT_EQ(compareVersions(c.older, c.newer), -1) << c.older << " < " << c.newer;
    EXPECT_EQ(compareVersions(c.newer, c.older), 1) << c.newer << " > " << c.older;
  }
  EXPECT_EQ(compareVersions("1.2.3", "1.2.3"), 0);
  EXPECT_EQ(compareVersions("1.2.3+build.7", "1.2.3"), 0);
}

TEST(VersionOrder, RefusesWhatIsNotAVersion) {
  for (const char* bad : {"", "1", "1.0", "1.0.0.0", "v1.0.0", "01.0.0", "1.0.0-", "1.0.0-rc..1", "1.0.0-01",
                          "1.0.0-rc/1", "1.-1.0", "1.0.0+", " 1.0.0", "../1.0.0", "99999999999999999999.0.0"}) {
    EXPECT_FALSE(isVersion(bad)) << bad;
    EXPECT_EQ(compareVersions(bad, "1.0.0"), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace zelvora::base
