// Cuts and counts by characters keep Turkish letters and emoji whole.
#include <gtest/gtest.h>

#include "base/text.h"

namespace zelvora::base {
namespace {

TEST(Text, CharactersAreCountedAndCutWhole) {
  struct Case {
    std::string_view text;
    std::size_t count;
    std::string_view firstTwo;
  };
  const Case cases[] = {
      {"", 0, ""},
      {"ab", 2, "ab"},
      {"Şİ", 2, "Şİ"},
      {"ğüşıöç", 6, "ğü"},
      {"a💾b", 3, "a💾"},
      {"x", 1, "x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(characterCount(c.text), c.count) << c.text;
    EXPECT_EQ(firstCharacters(c.text, 2), c.firstTwo) << c.text;
  }
  EXPECT_EQ(firstCharacters("ğüş", 0), "");
}

}  // namespace
}  // namespace zelvora::base
