/*
 * Reads one line of the engine's redrawn progress output into an EngineProgress. parseProgressLine
 * first requires a percentage from parsePercent, then walks the line with part, which moves a
 * shared cursor past each " | " separator. The first piece gives byte counts through
 * parseSizeText, the second gives file counts through parseCount, and whatever remains becomes the
 * current file name. A field that does not parse stays empty and is never guessed.
 */
#include "core/kopia/progress_line.h"

#include <charconv>
#include <cmath>

#include "base/text.h"
#include "core/kopia/restore.h"

namespace zelvora::kopia {
namespace {

using base::trim;

// Accepts only text that is wholly a decimal integer. "40" gives 40, but "x", "3 " or an empty
// view give none, because from_chars must consume every character; overflow also gives none
// through ec.
std::optional<std::uint64_t> parseCount(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The text between `from` and the next " | " (or the end).
std::string_view part(std::string_view line, std::size_t& from) {
  const std::size_t bar = line.find(" | ", from);
  // With no separator left, the piece runs to the end of the line; otherwise it stops just before
  // " | ".
  const std::string_view piece = line.substr(from, bar == std::string_view::npos ? std::string_view::npos : bar - from);
  // Skips the three-character separator, or parks the cursor at line.size() so the callers' `from
  // < line.size()` checks stop. For "a | b" starting at 0: bar is 1, the piece is "a" and from
  // becomes 4.
  from = bar == std::string_view::npos ? line.size() : bar + 3;
  return piece;
}

}  // namespace

std::optional<std::uint64_t> parseSizeText(std::string_view text) {
  text = trim(text);
  // The number and the unit must be split by a space, so "12MB" is rejected.
  const std::size_t space = text.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  double number = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + space, number);
  // Rejects a partly read number such as "12x MB", and rejects infinities, NaN and negatives
  // before scaling.
  if (ec != std::errc{} || end != text.data() + space || !std::isfinite(number) || number < 0) return std::nullopt;
  const std::string_view unit = text.substr(space + 1);
  double scale = 0;
  // Units use decimal multiples of 1000 and are matched exactly, case included. "1.5 GB" gives 1.5
  // × 1e9 = 1,500,000,000 bytes.
  if (unit == "B") scale = 1;
  else if (unit == "KB") scale = 1e3;
  else if (unit == "MB") scale = 1e6;
  else if (unit == "GB") scale = 1e9;
  else if (unit == "TB") scale = 1e12;
  else return std::nullopt;
  // Rounds to the nearest byte, so "12.5 MB" gives 12,500,000.
  return static_cast<std::uint64_t>(std::llround(number * scale));
}

std::optional<EngineProgress> parseProgressLine(std::string_view line) {
  // A line without "(n%)" is not progress and yields none, whatever else it holds.
  const auto percent = parsePercent(line);
  if (!percent) return std::nullopt;
  EngineProgress out;
  out.percent = *percent;
  std::size_t from = 0;
  const std::string_view head = part(line, from);
  // "<done> / <total> (p%) <rate>"
  if (const std::size_t slash = head.find(" / "), open = head.find(" ("); slash != std::string_view::npos &&
                                                                           open != std::string_view::npos && slash < open) {
    // Done is the text before " / " and total is the text between " / " and " (". The rate after
    // the parenthesis is ignored, and "100.0 MB" gives 100,000,000.
    out.bytesDone = parseSizeText(head.substr(0, slash));
    out.bytesTotal = parseSizeText(head.substr(slash + 3, open - slash - 3));
  }
  if (from < line.size()) {
    const std::string_view files = trim(part(line, from));
    // Only a second piece that ends in " files" is read. "3/40 files" becomes "3/40", giving 3 and
    // 40. "1/x files" gives filesDone 1 and leaves filesTotal empty.
    if (files.ends_with(" files")) {
      const std::string_view counts = files.substr(0, files.size() - 6);
      if (const std::size_t s = counts.find('/'); s != std::string_view::npos) {
        out.filesDone = parseCount(counts.substr(0, s));
        out.filesTotal = parseCount(counts.substr(s + 1));
      }
    }
  }
  // The name is the rest: it may itself hold " | ".
  if (from < line.size()) out.currentFile = std::string(line.substr(from));
  return out;
}

}  // namespace zelvora::kopia
