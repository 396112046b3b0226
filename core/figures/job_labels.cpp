/*
 * Turns raw job and run values into the texts and badges the job views show. `wholeCount` parses
 * sizes for the byte formatter, durations round to seconds, minutes or hours, and a fixed table
 * maps known cron expressions to labels. Lookups pick the icon and tone for job types and
 * statuses. Every function is stateless apart from its constant tables. Input that is not
 * understood falls back to "—", the value as written, the folder badge, or an unlabelled grey
 * badge.
 */
#include "core/figures/job_labels.h"

#include <array>
#include <cmath>
#include <fmt/format.h>
#include <limits>
#include <utility>

namespace zelvora::figures {

using nlohmann::json;

// Takes unsigned JSON numbers as they are and signed ones only when they are not negative. A
// string counts only if it is made of decimal digits alone. Fractions, signs, spaces and any other
// JSON type give none.
std::optional<std::uint64_t> wholeCount(const json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer()) {
    const auto n = value.get<std::int64_t>();
    if (n < 0) return std::nullopt;
    return static_cast<std::uint64_t>(n);
  }
  if (!value.is_string()) return std::nullopt;
  const auto& text = value.get_ref<const std::string&>();
  if (text.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // The check runs before multiplying, so n * 10 + digit can never pass the uint64 maximum. For
    // example, the 23-digit text in the tests gives none, and `formatBytes` then shows it as
    // written.
    if (n > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    n = n * 10 + digit;
  }
  return n;
}

std::string formatBytes(std::uint64_t bytes) {
  constexpr double KB = 1024.0;
  const auto n = static_cast<double>(bytes);
  // Below 1024 the exact integer is printed, so 1023 gives "1023 B" and 1024 gives "1.0 KB".
  // 1572864 / 1048576 = 1.5 gives "1.5 MB". Gigabytes take two decimals.
  if (bytes < 1024) return fmt::format("{} B", bytes);
  if (n < KB * KB) return fmt::format("{:.1f} KB", n / KB);
  if (n < KB * KB * KB) return fmt::format("{:.1f} MB", n / (KB * KB));
  return fmt::format("{:.2f} GB", n / (KB * KB * KB));
}

std::string formatBytes(const json& value) {
  if (value.is_null() || (value.is_string() && value.get_ref<const std::string&>().empty())) {
    return std::string(NO_VALUE);
  }
  // Strings that are not whole counts, such as "12.5" or "-3", come back as they came. Other JSON
  // values come back as their dump.
  if (auto n = wholeCount(value)) return formatBytes(*n);
  return value.is_string() ? value.get<std::string>() : value.dump();
}

std::string formatSeconds(const json& seconds) {
  // Only JSON numbers are read, so the string "60" gives "—".
  if (!seconds.is_number()) return std::string(NO_VALUE);
  const double s = seconds.get<double>();
  // The negated comparison also catches NaN, along with zero and negatives.
  if (!(s > 0)) return std::string(NO_VALUE);
  if (s < 60) return fmt::format("{} sn", static_cast<long long>(std::floor(s)));
  // Rounds to the nearest minute, halves away from zero: 89 s gives 1 dk and 90 s gives 2 dk. 3570
  // s rounds to 60 minutes, so it skips "60 dk" and shows "1.0 sa".
  const auto minutes = std::llround(s / 60.0);
  if (minutes < 60) return fmt::format("{} dk", minutes);
  // Hours come from the rounded minutes, so 5400 s becomes 90 minutes and shows as "1.5 sa".
  return fmt::format("{:.1f} sa", static_cast<double>(minutes) / 60.0);
}

std::string describeSchedule(const json& schedule) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> LABELS{{
      {"0 0 22 * * *", "Her gün 22:00"},
      {"0 0 21 * * *", "Her gün 21:00"},
      {"0 30 21 * * *", "Her gün 21:30"},
      {"0 0 23 * * *", "Her gün 23:00"},
      {"0 0 20 * * *", "Her gün 20:00"},
      {"0 0 19 * * *", "Her gün 19:00"},
      {"0 0 2 * * *", "Her gün 02:00"},
      {"0 0 8 * * 1", "Her pazartesi 08:00"},
      {"0 0 */6 * * *", "Her 6 saatte"},
      {"0 0 22 * * 1-5", "Hafta içi 22:00"},
  }};
  // A bare cron string, not wrapped in an object, also gives "—".
  if (!schedule.is_object()) return std::string(NO_VALUE);
  const auto cron = schedule.find("cron");
  if (cron == schedule.end() || !cron->is_string() || cron->get_ref<const std::string&>().empty()) {
    return std::string(NO_VALUE);
  }
  const auto& text = cron->get_ref<const std::string&>();
  // Matching is exact text equality with no normalisation. An expression with different spacing
  // falls through and is shown as written.
  for (const auto& [expression, label] : LABELS) {
    if (expression == text) return std::string(label);
  }
  return text;
}

json typeBadge(std::string_view type) {
  struct Badge {
    std::string_view type, icon, tone;
  };
  static constexpr std::array<Badge, 11> BADGES{{
      {"folder", "📁", "amber"},
      {"database", "🗄", "blue"},
      {"logo", "L", "pink"},
      {"mikro", "M", "pink"},
      {"eta", "E", "pink"},
      {"netsis", "N", "pink"},
      {"imap", "✉", "emerald"},
      {"pst", "📧", "indigo"},
      {"system", "⚙", "grey"},
      {"vm", "🖥", "violet"},
      {"disk_image", "💽", "violet"},
  }};
  for (const auto& badge : BADGES) {
    if (badge.type == type) return {{"icon", badge.icon}, {"tone", badge.tone}};
  }
  // An unknown type gets the badge of the first table entry, so the folder entry must stay first.
  return {{"icon", BADGES[0].icon}, {"tone", BADGES[0].tone}};
}

std::string capitalised(std::string_view text) {
  std::string out(text);
  // Only an ASCII a–z first byte is raised; a multibyte or non-letter first character stays as it
  // is.
  if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
  return out;
}

namespace {

json badge(std::string_view status, std::string_view tone, bool labelled) {
  return {{"status", status}, {"tone", tone}, {"labelled", labelled}};
}

}  // namespace

json jobStatusBadge(std::string_view status) {
  if (status == "active") return badge(status, "emerald", true);
  if (status == "paused") return badge(status, "grey", true);
  if (status == "error") return badge(status, "red", true);
  if (status == "draft") return badge(status, "amber", true);
  // Any status other than the four above gets grey and unlabelled, so the page shows its raw
  // value.
  return badge(status, "grey", false);
}

json runStatusBadge(std::string_view status, bool listOnly) {
  if (status == "success") return badge(status, "emerald", true);
  if (status == "warning") return badge(status, "amber", true);
  if (status == "failed") return badge(status, "red", true);
  const bool known = status == "running" || status == "queued" || status == "cancelled";
  // Success, warning and failed are labelled whatever `listOnly` says. Running, queued and
  // cancelled are labelled only outside the list. Any other status is never labelled.
  return badge(status, "grey", known && !listOnly);
}

}  // namespace zelvora::figures
