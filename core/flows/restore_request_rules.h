// The rules of the restore-requests view, decided here so the page only draws
// them: the short forms of identifiers and the cut of a note in the table,
// the four figures over the listed requests, the pending badge's text, the
// answer's checks (a rejection needs a reason), and the text of a failed
// restore in the banner.
//
// Lengths count characters (Unicode code points of UTF-8 text), not bytes:
// notes are Turkish.
//
// Thread safety: pure functions; call from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/clock.h"
#include "base/error.h"

namespace zelvora::flows {

// An identifier longer than 10 characters as its first 8 and "…"; a shorter
// one whole.
std::string shortId(std::string_view id);
// A note for the table: "—" when absent or empty, its first 79 characters and
// "…" when longer than 80, otherwise whole.
std::string cutNote(const std::optional<std::string>& note);
// The navigation badge: "" for 0 (no badge), the count, or "99+" above 99.
std::string pendingBadge(std::int64_t count);

struct RequestFigures {
  std::int64_t pending = 0;
  std::int64_t last24h = 0;  // requested no more than 24 hours before now
  std::int64_t accepted = 0;
  std::int64_t completed = 0;
  friend bool operator==(const RequestFigures&, const RequestFigures&) = default;
  [[nodiscard]] nlohmann::json toJson() const;
};

// Counted over the requests as listed (so they follow the status filter); a
// request_at that cannot be read is not counted in the last 24 hours.
RequestFigures figuresOf(const nlohmann::json& items, base::Clock::time_point now);

// A service record as the view shows it: the fields under lower camel case
// names, with snapshotShort, deviceShort ("—" without a device) and notesCut.
nlohmann::json requestRow(const nlohmann::json& record);

// A rejection needs this many characters after trimming.
inline constexpr std::size_t REJECT_NOTES_MIN = 5;
inline constexpr std::size_t ANSWER_NOTES_MAX = 500;

inline constexpr const char* RESTORE_REQUEST_NOTES_REQUIRED = "RESTORE_REQUEST_NOTES_REQUIRED";

struct AnswerCheck {
  bool valid = false;
  // Reject mode with 1 to 4 trimmed characters typed: the minimum-length hint shows.
  bool notesRequired = false;
};

// `status` is "accepted" or "rejected".
AnswerCheck checkAnswer(std::string_view status, std::string_view notes);
// The answer body {status, notes: trimmed text or null}, or the reason it
// cannot be sent (INVALID_ARGUMENT for another status or a note over 500
// characters, RESTORE_REQUEST_NOTES_REQUIRED for a short rejection).
base::Result<nlohmann::json> answerBody(std::string_view status, std::string_view notes);

// The banner's text of a failed restore: the code, " (exit N)" when an exit
// code is known, ": " and the message; a failure without a code gives its
// message alone.
std::string restoreFailureMessage(std::string_view code, std::optional<int> exitCode, std::string_view message);

// An ISO 8601 time stamp as a time point; none when it cannot be read.
std::optional<base::Clock::time_point> readTimeStamp(std::string_view text);

}  // namespace zelvora::flows
