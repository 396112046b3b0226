// The small texts and badges of the job views, decided once in the core so
// that the list, the detail and the dashboard show a job the same way: sizes
// (`formatBytes`), durations (`formatSeconds`), schedule labels
// (`describeSchedule`), the type badge and the tone of a job's or a run's
// status. The page only draws what these give.
//
// Thread safety: pure functions; call from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zelvora::figures {

// Shown for a value that is absent.
inline constexpr std::string_view NO_VALUE = "—";

// A big count (decimal digits, as text or as a whole JSON number) as a number;
// none for anything else (absent, null, fractions, signs, overflow).
std::optional<std::uint64_t> wholeCount(const nlohmann::json& value);

// Size text: absent or empty -> "—"; not a whole number -> the text as it
// came; below 1024 "n B", then "x.y KB", "x.y MB" and "x.yz GB" on a 1024 base.
std::string formatBytes(const nlohmann::json& value);
std::string formatBytes(std::uint64_t bytes);

// Duration text: absent, 0 or negative -> "—"; below a minute "n sn"; else
// whole minutes "m dk" up to 59, then hours with one decimal "h.h sa".
std::string formatSeconds(const nlohmann::json& seconds);

// The label of a schedule's cron from the table of known expressions; any
// other cron as written; "—" when the schedule is not an object with a cron.
std::string describeSchedule(const nlohmann::json& schedule);

// Colour families the page knows (kit tones).
// "emerald", "amber", "red", "grey", "blue", "pink", "indigo", "violet".

// {icon, tone} of a job type; an unknown type gets the folder's badge.
nlohmann::json typeBadge(std::string_view type);

// The type value with its first letter in upper case ("folder" -> "Folder").
std::string capitalised(std::string_view text);

// {status, tone, labelled}: labelled tells the page that the status has a
// catalogue text ("desktop.jobs.status." + status); otherwise it shows the
// value as written, in grey.
nlohmann::json jobStatusBadge(std::string_view status);

// The same for a run's status. `listOnly` restricts the labelled statuses to
// the three the jobs list names (success, warning, failed).
nlohmann::json runStatusBadge(std::string_view status, bool listOnly = false);

}  // namespace zelvora::figures
