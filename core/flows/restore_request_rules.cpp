/*
 * Turns service records of restore requests into what the view draws, and checks an answer before
 * it is sent. Lengths are measured with base::characterCount and cut with base::firstCharacters,
 * so a multi-byte character is never split. cut() serves both shortId and cutNote. optionalText()
 * is the one reader of record fields, so a missing, null or non-string field counts as absent
 * everywhere. checkAnswer holds the rejection rule that answerBody enforces after its own status
 * and length checks.
 */
#include "core/flows/restore_request_rules.h"

#include <chrono>

#include "base/text.h"
#include "records/date_time.h"

namespace zelvora::flows {
namespace {

constexpr std::string_view ELLIPSIS = "…";
constexpr std::string_view DASH = "—";

// Text of at most `longest` characters comes back whole; longer text keeps its first `kept`
// characters and gains the ellipsis. For example, shortId on 11 characters gives 8 plus the
// ellipsis, 9 in all.
std::string cut(std::string_view text, std::size_t longest, std::size_t kept) {
  if (base::characterCount(text) <= longest) return std::string(text);
  return std::string(base::firstCharacters(text, kept)) + std::string(ELLIPSIS);
}

// A field that is missing, null, a number or any other non-string gives none, so callers need no
// type checks of their own.
std::optional<std::string> optionalText(const nlohmann::json& record, const char* name) {
  const auto it = record.find(name);
  if (it == record.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

nlohmann::json textOrNull(const nlohmann::json& record, const char* name) {
  auto text = optionalText(record, name);
  return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
}

}  // namespace

std::string shortId(std::string_view id) { return cut(id, 10, 8); }

std::string cutNote(const std::optional<std::string>& note) {
  if (!note || note->empty()) return std::string(DASH);
  return cut(*note, 80, 79);
}

std::string pendingBadge(std::int64_t count) {
  // Negative counts also give no badge, the same as 0.
  if (count <= 0) return {};
  return count > 99 ? "99+" : std::to_string(count);
}

nlohmann::json RequestFigures::toJson() const {
  return {{"pending", pending}, {"last24h", last24h}, {"accepted", accepted}, {"completed", completed}};
}

std::optional<base::Clock::time_point> readTimeStamp(std::string_view text) {
  const auto parsed = records::parseIsoDateTime(text, false);
  if (!parsed) return std::nullopt;
  using namespace std::chrono;
  const auto date = sys_days{year{parsed->year} / month{parsed->month} / std::chrono::day{parsed->day}};
  // The offset is subtracted to reach UTC: 14:30 at +03:00 becomes 11:30.
  const auto at = date + hours{parsed->hour} + minutes{parsed->minute} + seconds{parsed->second} +
                  milliseconds{parsed->millisecond} - minutes{parsed->offsetMinutes};
  return time_point_cast<base::Clock::duration>(at);
}

RequestFigures figuresOf(const nlohmann::json& items, base::Clock::time_point now) {
  RequestFigures figures;
  if (!items.is_array()) return figures;
  // The cut-off is inclusive: a request exactly 24 hours old still counts, and one a millisecond
  // older does not.
  const auto dayAgo = now - std::chrono::milliseconds(24LL * 60 * 60 * 1000);
  for (const auto& item : items) {
    // A missing status reads as the empty string and lands in no figure; "rejected" is counted in
    // none of the three either.
    const auto status = optionalText(item, "status").value_or("");
    if (status == "pending") ++figures.pending;
    if (status == "accepted") ++figures.accepted;
    if (status == "completed") ++figures.completed;
    const auto requestedAt = optionalText(item, "requested_at");
    if (!requestedAt) continue;
    // A time stamp that readTimeStamp cannot read gives none, and the row is left out of last24h.
    if (const auto at = readTimeStamp(*requestedAt); at && *at >= dayAgo) ++figures.last24h;
  }
  return figures;
}

nlohmann::json requestRow(const nlohmann::json& record) {
  // Read separately so deviceShort can tell an absent or empty device from a real identifier.
  const auto device = optionalText(record, "device_id");
  return {{"id", textOrNull(record, "id")},
          {"accountId", textOrNull(record, "account_id")},
          {"snapshotId", textOrNull(record, "snapshot_id")},
          {"requestedBy", textOrNull(record, "requested_by")},
          {"deviceId", textOrNull(record, "device_id")},
          {"status", textOrNull(record, "status")},
          {"requestedAt", textOrNull(record, "requested_at")},
          {"respondedAt", textOrNull(record, "responded_at")},
          {"respondedBy", textOrNull(record, "responded_by")},
          {"completedAt", textOrNull(record, "completed_at")},
          {"expiresAt", textOrNull(record, "expires_at")},
          {"notes", textOrNull(record, "notes")},
          {"createdAt", textOrNull(record, "created_at")},
          {"updatedAt", textOrNull(record, "updated_at")},
          {"snapshotShort", shortId(optionalText(record, "snapshot_id").value_or(""))},
          {"deviceShort", device && !device->empty() ? shortId(*device) : std::string(DASH)},
          {"notesCut", cutNote(optionalText(record, "notes"))}};
}

AnswerCheck checkAnswer(std::string_view status, std::string_view notes) {
  // Any status other than "rejected" never needs notes; only "accepted" is valid, so "pending"
  // gives valid false.
  if (status != "rejected") return {.valid = status == "accepted", .notesRequired = false};
  const auto typed = base::characterCount(base::trim(notes));
  // Both flags use the trimmed count. "  abcd  " gives 4: invalid, with the hint. An empty or
  // all-whitespace note gives 0: invalid, without the hint.
  return {.valid = typed >= REJECT_NOTES_MIN, .notesRequired = typed > 0 && typed < REJECT_NOTES_MIN};
}

base::Result<nlohmann::json> answerBody(std::string_view status, std::string_view notes) {
  if (status != "accepted" && status != "rejected") {
    return base::fail(base::Error::local("INVALID_ARGUMENT", "status must be accepted or rejected"));
  }
  // The 500 limit is checked on the untrimmed text, so surrounding whitespace counts toward it.
  if (base::characterCount(notes) > ANSWER_NOTES_MAX) {
    return base::fail(base::Error::local("INVALID_ARGUMENT", "notes must be at most 500 characters"));
  }
  if (!checkAnswer(status, notes).valid) {
    return base::fail(base::Error::local(RESTORE_REQUEST_NOTES_REQUIRED,
                                         "a rejection needs a reason of at least 5 characters"));
  }
  // The trimmed text is what goes out; a whitespace-only note becomes null.
  const auto trimmed = base::trim(notes);
  return nlohmann::json{{"status", status},
                        {"notes", trimmed.empty() ? nlohmann::json(nullptr) : nlohmann::json(std::string(trimmed))}};
}

std::string restoreFailureMessage(std::string_view code, std::optional<int> exitCode, std::string_view message) {
  // Without a code the message stands alone, with no exit part even when an exit code is known.
  if (code.empty()) return std::string(message);
  std::string text(code);
  if (exitCode) text += " (exit " + std::to_string(*exitCode) + ")";
  return text + ": " + std::string(message);
}

}  // namespace zelvora::flows
