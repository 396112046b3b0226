/*
 * Checks decodeText against a table of cases; each case gives the input bytes, the expected text
 * or no text, and the expected encoding name.
 */
#include "core/browse/preview_text.h"

#include <gtest/gtest.h>

namespace zelvora::browse {
namespace {

TEST(PreviewText, ReadsUtf8OrTheTurkishCodePageAndRefusesBinary) {
  using namespace std::string_literals;
  // An empty expected text means decodeText must refuse the bytes, and the encoding is then not
  // checked.
  const struct {
    const char* what;
    // A std::string, not a char pointer, so the NUL bytes of the archive case, built with the s
    // suffix, are kept in the input.
    std::string bytes;
    std::optional<std::string> text;
    const char* encoding;
  } cases[] = {
      {"an e-invoice", "<?xml version=\"1.0\"?>\n<Invoice>Şirket ğüşıöç İ</Invoice>\r\n",
       "<?xml version=\"1.0\"?>\n<Invoice>Şirket ğüşıöç İ</Invoice>\r\n", "utf-8"},
      {"a byte-order mark is dropped", "\xEF\xBB\xBFmerhaba", "merhaba", "utf-8"},
      {"empty", "", "", "utf-8"},
      {"tabs and form feeds", "a\tb\fc", "a\tb\fc", "utf-8"},
      {"Windows Turkish", "\xDE" "irket \xD0" "\xFD" "da \xDD" "ade \x80", "Şirket Ğıda İade €", "windows-1254"},
      {"a NUL byte", "PK\x03\x04\0\0"s, std::nullopt, ""},
      {"other control bytes", "a\x01" "b", std::nullopt, ""},
      {"a byte no code page has", "abc\x81", std::nullopt, ""},
      {"cut UTF-8 at the end falls back", "fatura \xC3", "fatura Ã", "windows-1254"},
      {"an encoded surrogate is no UTF-8", "\xED\xA0\x80", "í\xC2\xA0€", "windows-1254"},
  };
  // SCOPED_TRACE adds the case's description to any failure. ASSERT_EQ ends the test at the first
  // case whose presence of a result differs, before the optional is dereferenced.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto got = decodeText(c.bytes);
    ASSERT_EQ(got.has_value(), c.text.has_value());
    if (!got) continue;
    EXPECT_EQ(got->text, *c.text);
    EXPECT_EQ(got->encoding, c.encoding);
  }
}

}  // namespace
}  // namespace zelvora::browse
