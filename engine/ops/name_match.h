// NamePattern: what `find` matches names against, the way an office user
// searching for a file expects.
//
// Letters are compared after folding: case is ignored, and so are the marks
// of Turkish letters, so "sirket", "ŞİRKET" and "Şirket" all match each
// other, and I, ı, İ and i are one letter (Turkish and English casing
// disagree on them; a search must not). Decomposed names (a letter followed
// by a combining mark, as macOS writes them) fold like composed ones. Bytes
// that are not UTF-8 match only themselves.
//
// A pattern with "*" (any run of characters) or "?" (one character) must
// match the whole name ("*.xlsx", "fatura-202?-*"); any other pattern
// matches anywhere in the name ("beyanname").
//
// Thread safety: a pattern is immutable; matches() may be called from any
// thread.
#pragma once

#include <string>
#include <string_view>

namespace zelvora::engine {

// The folded form used for comparison (exposed for tests).
std::u32string foldName(std::string_view name);

class NamePattern {
 public:
  explicit NamePattern(std::string_view pattern);
  [[nodiscard]] bool matches(std::string_view name) const;

 private:
  std::u32string folded_;
  bool wildcard_ = false;
};

}  // namespace zelvora::engine
