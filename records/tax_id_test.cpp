#include "records/tax_id.h"

#include <gtest/gtest.h>

#include "records/service_records.h"

namespace zelvora::records {
namespace {

struct NumberCase {
  const char* text;
  bool tckn;
  bool vkn;
};

TEST(TaxId, ChecksumsOfBothNumbers) {
  const NumberCase cases[] = {
      // The nine additions of 1111111111 are 0, 9, 7, 7, 3, 8, 5, 3, 4 (sum 46):
      // the tenth digit would have to be 4.
      {"1111111111", false, false},
      {"1111111114", false, true},
      // A = 5, B = 4: 7·5 − 4 = 31 gives 1; the first ten digits sum to 10 gives 0.
      {"11111111110", true, false},
      {"11111111111", false, false},
      // Odd places sum to 1, even places to 36: 7·1 − 36 = −29, whose
      // non-negative remainder is 1 (a plain % would give −9 and refuse it).
      {"19090909018", true, false},
      {"19090909096", false, false},
      // A leading 0 is never a TCKN but may be a VKN.
      {"01111111110", false, false},
      {"0123456789", false, true},
      // Anything but plain digits of the right length fails the form.
      {"111111111", false, false},
      {"111111111100", false, false},
      {" 1111111114", false, false},
      {"+1111111114", false, false},
      {"111111111a0", false, false},
      {"", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isValidTckn(c.text), c.tckn) << c.text;
    EXPECT_EQ(isValidVkn(c.text), c.vkn) << c.text;
    EXPECT_EQ(isValidTaxId(c.text), c.tckn || c.vkn) << c.text;
  }
}

TEST(TaxId, KindFollowsLengthWithoutChecking) {
  EXPECT_EQ(detectTaxIdKind("11111111111"), TaxIdKind::Tckn);
  EXPECT_EQ(detectTaxIdKind("1111111111"), TaxIdKind::Vkn);
  EXPECT_EQ(detectTaxIdKind("111111111"), std::nullopt);
  EXPECT_EQ(detectTaxIdKind("11111 11111"), std::nullopt);
  EXPECT_EQ(taxIdKindName(TaxIdKind::Tckn), "tckn");
  EXPECT_EQ(taxIdKindName(TaxIdKind::Vkn), "vkn");
}

TEST(TaxId, SchemaGivesFormMessageBeforeChecksumMessage) {
  const auto& schema = taxIdSchema();
  EXPECT_TRUE(schema.parse("11111111110"));
  EXPECT_TRUE(schema.parse("1111111114"));
  EXPECT_EQ(schema.parse("123456789").error().description(), TAX_ID_FORM_MESSAGE);
  EXPECT_EQ(schema.parse("1111111111").error().description(), TAX_ID_CHECKSUM_MESSAGE);
}

}  // namespace
}  // namespace zelvora::records
