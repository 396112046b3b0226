#include "core/browse/name_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace zelvora::browse {
namespace {

TEST(NameOrder, FollowsTheTurkishAlphabetIgnoringCaseWithNumbersByValue) {
  // Each name comes before the next.
  const std::vector<std::string> ordered = {
      "2 Şubat",       "10 Mart",    "abc",           "Cari",   "çek listesi", "Defter",      "gider",
      "Ğ harfi",       "hesap",      "Irak",          "ısı",    "İade",        "iade 2",      "iade 10",
      "Ocak",          "Ödeme",      "Sözleşme",      "şirket", "ŞİRKET 2",    "Tahsilat",    "Ücret",
      "Ürün",          "Vergi",      "ZZZ",           "фото"};
  for (std::size_t i = 0; i + 1 < ordered.size(); ++i) {
    EXPECT_LT(compareNames(ordered[i], ordered[i + 1]), 0) << ordered[i] << " < " << ordered[i + 1];
    EXPECT_GT(compareNames(ordered[i + 1], ordered[i]), 0) << ordered[i + 1] << " > " << ordered[i];
  }
}

TEST(NameOrder, CaseOnlyDifferencesStillOrderAndLeadingZerosCountAsTheNumber) {
  const struct {
    const char *a, *b;
    int order;
  } cases[] = {
      {"Fatura", "fatura", -1},          // equal but for case: by bytes, never 0
      {"fatura", "fatura", 0},
      {"Ocak 007", "Ocak 7", -1},        // same number: by bytes
      {"Ocak 007", "Ocak 8", -1},
      {"rapor.pdf", "rapor (geri yüklendi).pdf", 1},
      {"\xff\xfe bozuk", "a", 1},        // not UTF-8: bytes taken as they are
      {"e\xcc\x81", "f", -1},            // a combining mark after its letter
  };
  for (const auto& c : cases) {
    const int got = compareNames(c.a, c.b);
    EXPECT_EQ((got > 0) - (got < 0), c.order) << c.a << " vs " << c.b;
  }
}

}  // namespace
}  // namespace zelvora::browse
