// Reading the engine's progress line: every part, the parts that may be
// missing, and lines that are no progress at all.
#include <gtest/gtest.h>

#include "core/kopia/progress_line.h"

namespace zelvora::kopia {
namespace {

TEST(ProgressLine, ReadsEveryPartTheEngineDraws) {
  const auto p = parseProgressLine("12.5 MB / 100.0 MB (12.5%) 5.2 MB/s | 3/40 files | Ocak | Şubat/fatura.pdf");
  ASSERT_TRUE(p);
  EXPECT_DOUBLE_EQ(p->percent, 12.5);
  // "12.5 MB" scaled by 1e6 gives 12,500,000 bytes.
  EXPECT_EQ(p->bytesDone, 12'500'000U);
  EXPECT_EQ(p->bytesTotal, 100'000'000U);
  EXPECT_EQ(p->filesDone, 3U);
  EXPECT_EQ(p->filesTotal, 40U);
  EXPECT_EQ(p->currentFile, "Ocak | Şubat/fatura.pdf");  // a name may hold the separator
}

TEST(ProgressLine, KeepsWhatItCanReadAndGuessesNothing) {
  struct Case {
    const char* line;
    bool progress;
    std::optional<std::uint64_t> bytesDone;
    std::optional<std::uint64_t> filesTotal;
  };
  // The cases are: a head-only line; a hashing line whose "(45%)" counts as progress but which
  // lacks " / ", so no bytes are read; an unreadable file total; a summary line whose "(123 MB)"
  // holds no percentage; bytes with no "(n%)"; and an empty line.
  const Case cases[] = {
      {"0 B / 0 B (100.0%) 0 B/s", true, 0U, std::nullopt},
      {"⠋ hashing 3 files, estimated 2.0 GB (45%) 1m left", true, std::nullopt, std::nullopt},
      {"1.0 KB / 2.0 KB (50.0%) 1.0 KB/s | 1/x files", true, 1000U, std::nullopt},
      {"Restored 1234 files (123 MB) in 12.3s.", false, std::nullopt, std::nullopt},
      {"\xff\xfe garbage (12", false, std::nullopt, std::nullopt},
      {"", false, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto p = parseProgressLine(c.line);
    ASSERT_EQ(p.has_value(), c.progress) << c.line;
    // A line that is not progress has no fields to check.
    if (!p) continue;
    EXPECT_EQ(p->bytesDone, c.bytesDone) << c.line;
    EXPECT_EQ(p->filesTotal, c.filesTotal) << c.line;
  }
  // The size reader alone: 1.5 × 1e9, and an unknown unit gives none.
  EXPECT_EQ(parseSizeText("1.5 GB"), 1'500'000'000U);
  EXPECT_EQ(parseSizeText("12 parsecs"), std::nullopt);
}

}  // namespace
}  // namespace zelvora::kopia
