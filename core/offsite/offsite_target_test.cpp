#include "core/offsite/offsite_target.h"

#include <gtest/gtest.h>

namespace zelvora::offsite {
namespace {

OffsiteTarget good() {
  return {.endpoint = "s3.ornek.com.tr", .bucket = "muhasebe-yedek", .region = "tr-ist-1", .prefix = "",
          .accessKeyId = "AKIAOFIS01", .disableTls = false};
}

TEST(OffsiteTarget, EachFieldIsCheckedWithItsOwnCode) {
  struct Case {
    const char* name;
    void (*change)(OffsiteTarget&);
    const char* code;  // nullptr: accepted
  };
  const Case cases[] = {
      {"as typed", [](OffsiteTarget&) {}, nullptr},
      {"endpoint with port", [](OffsiteTarget& t) { t.endpoint = "127.0.0.1:9000"; }, nullptr},
      {"endpoint IPv6 with port", [](OffsiteTarget& t) { t.endpoint = "[::1]:9000"; }, nullptr},
      {"endpoint empty", [](OffsiteTarget& t) { t.endpoint = "  "; }, OFFSITE_ENDPOINT_INVALID},
      {"endpoint with a path", [](OffsiteTarget& t) { t.endpoint = "https://s3.ornek.com/yedek"; }, OFFSITE_ENDPOINT_INVALID},
      {"endpoint port 0", [](OffsiteTarget& t) { t.endpoint = "s3.ornek.com:0"; }, OFFSITE_ENDPOINT_INVALID},
      {"endpoint port too big", [](OffsiteTarget& t) { t.endpoint = "s3.ornek.com:65536"; }, OFFSITE_ENDPOINT_INVALID},
      {"endpoint with user", [](OffsiteTarget& t) { t.endpoint = "ali@s3.ornek.com"; }, OFFSITE_ENDPOINT_INVALID},
      {"endpoint label with dash edge", [](OffsiteTarget& t) { t.endpoint = "-s3.ornek.com"; }, OFFSITE_ENDPOINT_INVALID},
      {"bucket too short", [](OffsiteTarget& t) { t.bucket = "ab"; }, OFFSITE_BUCKET_INVALID},
      {"bucket 63", [](OffsiteTarget& t) { t.bucket = std::string(63, 'a'); }, nullptr},
      {"bucket 64", [](OffsiteTarget& t) { t.bucket = std::string(64, 'a'); }, OFFSITE_BUCKET_INVALID},
      {"bucket upper case", [](OffsiteTarget& t) { t.bucket = "Muhasebe"; }, OFFSITE_BUCKET_INVALID},
      {"bucket ends with dash", [](OffsiteTarget& t) { t.bucket = "yedek-"; }, OFFSITE_BUCKET_INVALID},
      {"bucket double dot", [](OffsiteTarget& t) { t.bucket = "a..b"; }, OFFSITE_BUCKET_INVALID},
      {"bucket like an address", [](OffsiteTarget& t) { t.bucket = "192.168.1.10"; }, OFFSITE_BUCKET_INVALID},
      {"region empty", [](OffsiteTarget& t) { t.region = ""; }, nullptr},
      {"region with space", [](OffsiteTarget& t) { t.region = "tr ist"; }, OFFSITE_REGION_INVALID},
      {"prefix nested", [](OffsiteTarget& t) { t.prefix = "ofis/2026/"; }, nullptr},
      {"prefix absolute", [](OffsiteTarget& t) { t.prefix = "/ofis"; }, OFFSITE_PREFIX_INVALID},
      {"prefix climbing", [](OffsiteTarget& t) { t.prefix = "ofis/../baska"; }, OFFSITE_PREFIX_INVALID},
      {"prefix empty part", [](OffsiteTarget& t) { t.prefix = "ofis//yedek"; }, OFFSITE_PREFIX_INVALID},
      {"prefix control character", [](OffsiteTarget& t) { t.prefix = "ofis\tyedek"; }, OFFSITE_PREFIX_INVALID},
      {"prefix backslash", [](OffsiteTarget& t) { t.prefix = "ofis\\yedek"; }, OFFSITE_PREFIX_INVALID},
      {"access key empty", [](OffsiteTarget& t) { t.accessKeyId = ""; }, OFFSITE_ACCESS_KEY_INVALID},
      {"access key with space", [](OffsiteTarget& t) { t.accessKeyId = "AKIA OFIS"; }, OFFSITE_ACCESS_KEY_INVALID},
      {"access key not ASCII", [](OffsiteTarget& t) { t.accessKeyId = "AKİA"; }, OFFSITE_ACCESS_KEY_INVALID},
  };
  for (const auto& c : cases) {
    auto typed = good();
    c.change(typed);
    const auto checked = validateTarget(typed);
    if (c.code == nullptr) {
      EXPECT_TRUE(checked) << c.name << ": " << (checked ? "" : checked.error().code);
    } else {
      ASSERT_FALSE(checked) << c.name;
      EXPECT_EQ(checked.error().code, c.code) << c.name;
      EXPECT_TRUE(checked.error().details.contains("field")) << c.name;
    }
  }
}

TEST(OffsiteTarget, NormalisesWhatPeoplePaste) {
  auto typed = good();
  typed.endpoint = "  HTTPS://s3.ornek.com.tr:9000/ ";
  typed.bucket = " muhasebe-yedek ";
  typed.prefix = "ofis/zelvora";
  typed.accessKeyId = " AKIAOFIS01\t";
  typed.disableTls = true;
  const auto t = validateTarget(typed);
  ASSERT_TRUE(t) << t.error().code;
  EXPECT_EQ(t->endpoint, "s3.ornek.com.tr:9000");
  EXPECT_EQ(t->bucket, "muhasebe-yedek");
  EXPECT_EQ(t->prefix, "ofis/zelvora/");  // a folder of its own
  EXPECT_EQ(t->accessKeyId, "AKIAOFIS01");
  EXPECT_TRUE(t->disableTls);  // the switch decides, not the pasted scheme
  EXPECT_EQ(OffsiteTarget::fromJson(t->toJson()), *t);
}

TEST(OffsiteTarget, SecretKeyRules) {
  EXPECT_TRUE(validateSecret(base::SecretBytes::fromText("wJalrXUtnFEMI/K7MDENG+bPxRfiCY")));
  for (const char* bad : {"", "iki kelime", "satır\nsonu"}) {
    const auto checked = validateSecret(base::SecretBytes::fromText(bad));
    ASSERT_FALSE(checked) << bad;
    EXPECT_EQ(checked.error().code, OFFSITE_SECRET_INVALID);
  }
  EXPECT_FALSE(validateSecret(base::SecretBytes::fromText(std::string(257, 'k'))));
}

}  // namespace
}  // namespace zelvora::offsite
