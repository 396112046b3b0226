// Building blocks with published answers or sharp edges: TOTP (RFC 6238
// vectors), base32, identifiers, ISO times, version order, path segments.
#include <gtest/gtest.h>

#include <regex>

#include "service/auth/totp.h"
#include "service/common/codec.h"
#include "service/common/ids.h"
#include "service/common/time_text.h"
#include "service/updates/updates.h"

namespace zelvora::service {
namespace {

TEST(Totp, MatchesTheRfc6238Vectors) {
  // RFC 6238 appendix B, SHA-1 secret "12345678901234567890"; the RFC prints
  // eight digits, the six-digit code is their last six. (Its vector for the
  // year 2603 lies beyond the range of the clock.)
  const std::string secret = "12345678901234567890";
  // Unix seconds paired with the six-digit code expected at that moment.
  const std::pair<std::int64_t, const char*> vectors[] = {
      {59, "287082"}, {1111111109, "081804"}, {1111111111, "050471"},
      {1234567890, "005924"}, {2000000000, "279037"},
  };
  for (const auto& [unix, code] : vectors) {
    const TimePoint t{std::chrono::seconds(unix)};
    EXPECT_EQ(totpCode(secret, totpStep(t)), code) << unix;
    // With no previously used step, a match returns the very step the code belongs to.
    EXPECT_EQ(matchTotp(secret, code, t, std::nullopt), totpStep(t));
  }
  // A five-digit code never matches, even when it is a prefix of the right one.
  EXPECT_EQ(matchTotp(secret, "28708", TimePoint{std::chrono::seconds(59)}, std::nullopt), std::nullopt);
  // The '+' in the account name is percent-encoded as %2B while '@' stays as it is.
  EXPECT_EQ(otpauthUri("ABC", "a+b@x.com"),
            "otpauth://totp/Zelvora:a%2Bb@x.com?secret=ABC&issuer=Zelvora&algorithm=SHA1&digits=6&period=30");
}

TEST(Codec, Base32RoundTripsAndBase64IsStrict) {
  // Twenty bytes are 160 bits, exactly 32 base32 characters, so no padding appears.
  EXPECT_EQ(base32Encode("12345678901234567890"), "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");
  // Decoding accepts lowercase letters.
  EXPECT_EQ(base32Decode("gezdgnbvgy3tqojqgezdgnbvgy3tqojq"), "12345678901234567890");
  // '1' lies outside the base32 alphabet A–Z, 2–7, so the whole input is refused.
  EXPECT_EQ(base32Decode("GE1="), std::nullopt);
  EXPECT_EQ(base64Decode("QUJD"), "ABC");
  // Base64 decoding refuses a length that is not a multiple of four, padding inside the text, a
  // trailing newline, empty input and the URL-safe '-'.
  for (const char* bad : {"QUJ", "QU=D", "QUJD\n", "", "QUJ-"}) EXPECT_EQ(base64Decode(bad), std::nullopt) << bad;
}

TEST(Ids, ArePrefixedUlidsThatSortByTime) {
  // A lowercase prefix, an underscore, then 26 characters of Crockford base32, which leaves out I,
  // L, O and U.
  const std::regex form("^[a-z]+_[0-9A-HJKMNP-TV-Z]{26}$");
  const auto early = newId(JOB_ID, *parseIsoTime("2026-01-01T00:00:00Z"));
  const auto late = newId(JOB_ID, *parseIsoTime("2026-01-01T00:00:00.001Z"));
  EXPECT_TRUE(std::regex_match(early, form)) << early;
  // One millisecond later gives a greater leading part, so ids sort by creation time.
  EXPECT_LT(early.substr(0, 14), late.substr(0, 14));
  // The same time twice still gives different ids, so the trailing characters are not derived from
  // the time alone.
  EXPECT_NE(newId(JOB_ID, {}), newId(JOB_ID, {}));
  // At the zero time point the ten time characters after the four-character prefix are all zeros.
  EXPECT_EQ(newId(ACCOUNT_ID, {}).substr(0, 14), "acc_0000000000");
}

TEST(TimeText, ReadsTheFormsClientsSendAndWritesOneFixedForm) {
  // Offsets are folded into UTC and fractions padded to milliseconds; for example 10:15:00.123 at
  // -01:30 becomes 11:45:00.123Z.
  const std::pair<const char*, const char*> cases[] = {
      {"2026-03-01T10:15:00Z", "2026-03-01T10:15:00.000Z"},
      {"2026-03-01T10:15:00.5Z", "2026-03-01T10:15:00.500Z"},
      {"2026-03-01T13:15:00+03:00", "2026-03-01T10:15:00.000Z"},
      {"2026-03-01T10:15:00.123-01:30", "2026-03-01T11:45:00.123Z"},
  };
  for (const auto& [in, out] : cases) {
    auto parsed = parseIsoTime(in);
    ASSERT_TRUE(parsed.has_value()) << in;
    EXPECT_EQ(isoTime(*parsed), out);
  }
  // A bare date, a word, a time with no zone and month 13 are all refused.
  for (const char* bad : {"2026-03-01", "yesterday", "2026-03-01T10:15:00", "2026-13-01T10:15:00Z"}) {
    EXPECT_EQ(parseIsoTime(bad), std::nullopt) << bad;
  }
}

TEST(Versions, CompareNumericallyWithPreReleasesFirst) {
  // Parts compare as numbers, so 10 beats 9 although "0.10" sorts before "0.9" as text.
  EXPECT_EQ(compareVersions("0.10.0", "0.9.9"), 1);
  EXPECT_EQ(compareVersions("1.0.0-rc.1", "1.0.0"), -1);
  EXPECT_EQ(compareVersions("1.0.0", "1.0.0"), 0);
  // Only full three-part versions compare; a two-part one or a leading 'v' gives none.
  EXPECT_EQ(compareVersions("1.0", "1.0.0"), std::nullopt);
  EXPECT_EQ(compareVersions("1.0.0", "v1.0.0"), std::nullopt);
  for (const char* ok : {"windows", "x86_64", "0.2.0", "setup-0.2.0.exe"}) EXPECT_TRUE(isSafePathSegment(ok)) << ok;
  // The empty name, dot names, separators of either kind and spaces are all refused.
  for (const char* bad : {"", ".", "..", ".hidden", "a/b", "a\\b", "a b"}) EXPECT_FALSE(isSafePathSegment(bad)) << bad;
}

}  // namespace
}  // namespace zelvora::service
