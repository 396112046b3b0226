// The text of a small file for a preview: UTF-8 (a byte-order mark dropped),
// or, failing that, the Windows Turkish code page (1254) older accounting
// programs still write; a file with NUL bytes, or control bytes other than
// tabs, line ends and form feeds, is no text.
//
// Thread safety: pure functions.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zelvora::browse {

struct DecodedText {
  std::string text;      // UTF-8
  std::string encoding;  // "utf-8" | "windows-1254"
};

std::optional<DecodedText> decodeText(std::string_view bytes);

}  // namespace zelvora::browse
