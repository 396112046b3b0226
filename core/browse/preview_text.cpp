/*
 * Turns the bytes of a small file into UTF-8 text for a preview, or refuses them as no text.
 * decodeText first refuses any control byte other than tab, line feed, carriage return and form
 * feed. It then drops a leading UTF-8 byte-order mark and returns the bytes unchanged if validUtf8
 * accepts all of them. Otherwise each byte from 0x80 up goes through the CP1254 table and is
 * re-encoded by appendUtf8, and a single unmapped byte refuses the whole file.
 */
#include "core/browse/preview_text.h"

#include <array>
#include <cstdint>

namespace zelvora::browse {
namespace {

// Windows-1254 bytes 0x80..0xFF as code points; 0 where the page has none.
constexpr std::array<std::uint16_t, 128> CP1254 = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,
    0,      0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A,
    0x0153, 0,      0,      0x0178, 0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7, 0x00A8, 0x00A9,
    0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF, 0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF, 0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5,
    0x00C6, 0x00C7, 0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF, 0x011E, 0x00D1, 0x00D2, 0x00D3,
    0x00D4, 0x00D5, 0x00D6, 0x00D7, 0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x0130, 0x015E, 0x00DF, 0x00E0, 0x00E1,
    0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7, 0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,
    0x011F, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7, 0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x0131,
    0x015F, 0x00FF};

// NUL is below 0x20 and not excepted, so any file holding a NUL byte is refused.
bool isControl(unsigned char c) { return c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f'; }

// Whole, shortest-form UTF-8 without surrogates.
bool validUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t extra = 0;
    std::uint32_t cp = 0;
    if (c >= 0xC2 && c <= 0xDF) extra = 1, cp = c & 0x1FU;
    else if (c >= 0xE0 && c <= 0xEF) extra = 2, cp = c & 0x0FU;
    else if (c >= 0xF0 && c <= 0xF4) extra = 3, cp = c & 0x07U;
    else return false;
    // The lead byte's continuation bytes must all lie inside the text; a sequence cut off at the
    // end makes the whole text fail.
    if (i + extra >= s.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(s[i + k]);
      if ((next & 0xC0U) != 0x80U) return false;
      cp = (cp << 6U) | (next & 0x3FU);
    }
    // Refuses overlong three- and four-byte forms, encoded surrogates and values above 0x10FFFF;
    // overlong two-byte forms never get here, because the two-byte lead range starts at 0xC2.
    if ((extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
      return false;
    i += extra + 1;
  }
  return true;
}

// Encodes only code points below 0x10000, as one to three bytes.
void appendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0U | (cp >> 6U)));
    out.push_back(static_cast<char>(0x80U | (cp & 0x3FU)));
  } else {
    out.push_back(static_cast<char>(0xE0U | (cp >> 12U)));
    out.push_back(static_cast<char>(0x80U | ((cp >> 6U) & 0x3FU)));
    out.push_back(static_cast<char>(0x80U | (cp & 0x3FU)));
  }
}

}  // namespace

std::optional<DecodedText> decodeText(std::string_view bytes) {
  for (const char c : bytes) {
    if (isControl(static_cast<unsigned char>(c))) return std::nullopt;
  }
  // The mark is dropped before validation, so a marked file is checked and returned without it.
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  if (validUtf8(bytes)) return DecodedText{std::string(bytes), "utf-8"};
  std::string out;
  // Each byte from 0x80 up grows to two or three UTF-8 bytes, so this reservation is only a
  // starting guess.
  out.reserve(bytes.size() + bytes.size() / 4);
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out.push_back(c);
      continue;
    }
    const std::uint16_t cp = CP1254[byte - 0x80U];
    // One unmapped byte refuses the whole file rather than skipping that byte.
    if (cp == 0) return std::nullopt;  // not this code page either
    appendUtf8(out, cp);
  }
  return DecodedText{std::move(out), "windows-1254"};
}

}  // namespace zelvora::browse
