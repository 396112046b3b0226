#include "base/secret_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace zelvora::base {
namespace {

TEST(SecretBytes, HoldsCopiesAndComparesInConstantTime) {
  auto a = SecretBytes::fromText("k\xC5\x9F");  // "kş"
  EXPECT_EQ(a.size(), 3u);
  EXPECT_EQ(revealText(a), "k\xC5\x9F");
  auto b = a.clone();
  EXPECT_TRUE(a.equals(b));
  b.writable()[0] = 'x';
  EXPECT_FALSE(a.equals(b));
  EXPECT_TRUE(SecretBytes().equals(SecretBytes()));
}

TEST(SecretBytes, MoveLeavesSourceEmpty) {
  auto a = SecretBytes::fromText("secret");
  SecretBytes b = std::move(a);
  EXPECT_TRUE(a.empty());  // NOLINT(bugprone-use-after-move): the contract under test
  EXPECT_EQ(revealText(b), "secret");
}

TEST(SecretBytes, FormerBytesReadZeroAfterDropAndClear) {
  testing::resetReleaseProbe();
  {
    auto a = SecretBytes::fromText("master-key-bytes-32-long-xxxxxxx");
    EXPECT_FALSE(testing::lastReleasedWasZero());  // nothing released yet
  }
  EXPECT_TRUE(testing::lastReleasedWasZero());
  EXPECT_EQ(testing::lastReleasedSize(), 32U);

  auto b = SecretBytes::fromText("another");
  testing::resetReleaseProbe();
  b.clear();
  EXPECT_TRUE(b.empty());
  EXPECT_TRUE(testing::lastReleasedWasZero());
  EXPECT_EQ(testing::lastReleasedSize(), 7U);

  // Moving leaves nothing to release; the probe sees only the real release.
  auto c = SecretBytes::fromText("moved");
  testing::resetReleaseProbe();
  SecretBytes d = std::move(c);
  EXPECT_FALSE(testing::lastReleasedWasZero());
  d = SecretBytes();
  EXPECT_TRUE(testing::lastReleasedWasZero());
  EXPECT_EQ(testing::lastReleasedSize(), 5U);
}

TEST(SecretBytes, WipeZeroesEveryByteOfOrdinaryBuffers) {
  // Longer than any small-string buffer, so the bytes live on the heap and the
  // buffer stays the string's after clear().
  std::string text(100, 'k');
  const char* bytes = text.data();
  const auto length = text.size();
  const auto capacity = text.capacity();
  wipe(text);
  EXPECT_TRUE(text.empty());
  ASSERT_EQ(text.data(), bytes);
  ASSERT_EQ(text.capacity(), capacity);
  for (std::size_t i = 0; i < length; ++i) {
    ASSERT_EQ(bytes[i], '\0') << "byte " << i;
  }

  std::vector<std::uint8_t> raw(48, 0xA5);
  wipe(raw);
  EXPECT_TRUE(std::ranges::all_of(raw, [](std::uint8_t b) { return b == 0; }));
}

}  // namespace
}  // namespace zelvora::base
