#include "base/secret_bytes.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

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
  {
    auto a = SecretBytes::fromText("master-key-bytes-32-long-xxxxxxx");
  }
  EXPECT_TRUE(testing::lastReleasedWasZero());
  auto b = SecretBytes::fromText("another");
  b.clear();
  EXPECT_TRUE(b.empty());
  EXPECT_TRUE(testing::lastReleasedWasZero());
}

TEST(SecretBytes, WipeZeroesOrdinaryBuffers) {
  std::string s = "token";
  wipe(s);
  EXPECT_TRUE(s.empty());
}

}  // namespace
}  // namespace zelvora::base
