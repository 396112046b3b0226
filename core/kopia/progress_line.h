// EngineProgress: what one progress line of the engine says, read from the
// line the engine redraws while it backs up, restores or verifies:
//   "12.5 MB / 100.0 MB (12.5%) 5.2 MB/s | 3/40 files | Ocak/fatura.pdf"
// Every part but the percentage may be absent (kopia itself prints other
// lines; a part that cannot be read is left empty, never guessed).
//
// Thread safety: pure functions over values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zelvora::kopia {

struct EngineProgress {
  double percent = 0;                       // 0..100
  std::optional<std::uint64_t> bytesDone;   // as the line shows them (one decimal)
  std::optional<std::uint64_t> bytesTotal;
  std::optional<std::uint64_t> filesDone;
  std::optional<std::uint64_t> filesTotal;
  std::string currentFile;  // path below the folder worked on; empty when not shown
};

// The progress in one output line; none when the line holds no percentage
// (see parsePercent) and so is not a progress line.
std::optional<EngineProgress> parseProgressLine(std::string_view line);

// "12.5 MB" (decimal units B, KB, MB, GB, TB as the engine prints them) in
// bytes; none for anything else.
std::optional<std::uint64_t> parseSizeText(std::string_view text);

}  // namespace zelvora::kopia
