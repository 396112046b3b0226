/*
 * Turns the service's job and run JSON, the current instant and a time zone into one JSON object
 * of display figures for the dashboard: header, alarm, KPIs, trend chart, upcoming jobs, a
 * seven-day grid, storage split, activity feed, filing cards, plus offsite and drill figures.
 * dashboardFigures falls back to UTC when no zone is given and replaces non-array lists with an
 * empty array. It builds one JobIndex and passes the same lists to every section builder. The
 * field readers return empty text, null or none for malformed records, so a bad record is skipped
 * or shown blank rather than raising.
 */
#include "core/figures/dashboard_figures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fmt/format.h>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include <date/date.h>
#include <date/tz.h>

#include "core/figures/drill_figure.h"
#include "core/figures/job_labels.h"
#include "core/figures/offsite_figure.h"
#include "records/date_time.h"

namespace zelvora::figures {

using nlohmann::json;
using Clock = std::chrono::system_clock;

namespace {

// Returns empty text when the record is not an object or the field is missing or not a string, so
// callers compare against literals without type checks.
std::string textOf(const json& record, const char* name) {
  if (!record.is_object()) return {};
  const auto it = record.find(name);
  return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Returns a copy of the field, or JSON null when the record is not an object or lacks the field.
json member(const json& record, const char* name) {
  if (!record.is_object()) return nullptr;
  const auto it = record.find(name);
  return it == record.end() ? json(nullptr) : *it;
}

// The page's rounding (half up, also for negatives): -0.5 -> 0, -1.5 -> -1.
long long roundHalfUp(double value) { return static_cast<long long>(std::floor(value + 0.5)); }

// Rounds to hundredths for chart coordinates: 3.125 -> 312.5 + 0.5 -> 313 -> 3.13.
double twoDecimals(double value) { return static_cast<double>(roundHalfUp(value * 100)) / 100; }

// Converts ISO text to a UTC instant by subtracting the parsed offset from the minutes. An offset
// of 180 minutes at 12:00 gives 12 h + (0 - 180) min = 09:00 UTC. Non-strings and unparsable text
// give none.
std::optional<Clock::time_point> instantOf(const json& text) {
  if (!text.is_string()) return std::nullopt;
  const auto parsed = records::parseIsoDateTime(text.get_ref<const std::string&>(), false);
  if (!parsed) return std::nullopt;
  const auto day = date::sys_days(date::year(parsed->year) / date::month(parsed->month) / date::day(parsed->day));
  return std::chrono::time_point_cast<Clock::duration>(
      day + std::chrono::hours(parsed->hour) + std::chrono::minutes(parsed->minute - parsed->offsetMinutes) +
      std::chrono::seconds(parsed->second) + std::chrono::milliseconds(parsed->millisecond));
}

// Gives the UTC calendar day as YYYY-MM-DD, the same shape as the started_at prefix that dayOf
// returns, so trend and grid can match the two as text.
std::string utcDate(Clock::time_point at) {
  const date::year_month_day ymd{std::chrono::floor<date::days>(at)};
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                     static_cast<unsigned>(ymd.day()));
}

// The UTC dates of `now` and of the same local time on the `count - 1`
// preceding local days, oldest first.
std::vector<std::string> dayList(Clock::time_point now, const date::time_zone& zone, int count) {
  const auto localNow = zone.to_local(now);
  std::vector<std::string> days;
  for (int back = count - 1; back >= 0; --back) {
    // Stepping back in local days keeps the same wall-clock time across offset changes, and
    // choose::earliest picks the earlier instant when a local time is ambiguous. With count 7 the
    // loop runs back = 6 down to 0 and ends with now's own UTC date.
    const auto instant = back == 0 ? now : zone.to_sys(localNow - date::days(back), date::choose::earliest);
    days.push_back(utcDate(instant));
  }
  return days;
}

// Takes the date prefix of started_at as written, without applying its offset. Text shorter than
// ten characters gives an empty day, which matches no bucket or cell.
std::string dayOf(const json& run) {
  const auto started = textOf(run, "started_at");
  return started.size() >= 10 ? started.substr(0, 10) : std::string();
}

// A size that is a whole number, else none (absent, fractions, garbage).
std::optional<std::uint64_t> sizeOf(const json& record, const char* name) { return wholeCount(member(record, name)); }

// Clamps at the uint64 maximum instead of wrapping, so very large or very many sizes give the
// maximum rather than a small total.
std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// The static empty array lets callers iterate a non-array value without a branch, and the
// reference stays valid for the whole program.
const json& listOf(const json& value) {
  static const json EMPTY = json::array();
  return value.is_array() ? value : EMPTY;
}

// Only a JSON true counts. A missing field, the string "true" or the number 1 all mean disabled.
bool enabled(const json& job) {
  const auto it = job.find("enabled");
  return it != job.end() && it->is_boolean() && it->get<bool>();
}

// Maps job id to a pointer into the jobs array, so the index must not outlive that array. emplace
// keeps the first job for a duplicate id, and jobs without a string id share the empty key.
struct JobIndex {
  std::map<std::string, const json*, std::less<>> byId;

  explicit JobIndex(const json& jobs) {
    for (const auto& job : jobs) {
      if (job.is_object()) byId.emplace(textOf(job, "id"), &job);
    }
  }
  [[nodiscard]] const json* find(std::string_view id) const {
    const auto it = byId.find(id);
    return it == byId.end() ? nullptr : it->second;
  }
  // The job's name, or the run's job_id when the job is not in the list.
  [[nodiscard]] std::string nameOf(const json& run) const {
    const auto id = textOf(run, "job_id");
    const json* job = find(id);
    // A listed job without a string name gives empty text, not the id.
    return job ? textOf(*job, "name") : id;
  }
};

// Picks the greeting from the local hour: before 6, before 12, before 18, otherwise evening. The
// name falls back to the part of the email before '@'. With no '@', find returns npos and the
// whole email is used.
json header(const DashboardInputs& in, const date::time_zone& zone, int active, int successes24h) {
  const auto local = zone.to_local(in.now);
  const auto hour = std::chrono::floor<std::chrono::hours>(local - std::chrono::floor<date::days>(local)).count();
  const char* greeting = hour < 6 ? "İyi geceler" : hour < 12 ? "Günaydın" : hour < 18 ? "İyi günler" : "İyi akşamlar";
  std::string name = textOf(in.user, "name");
  if (name.empty()) {
    const auto email = textOf(in.user, "email");
    name = email.substr(0, email.find('@'));
  }
  std::string title = fmt::format("👋 {}", greeting);
  if (!name.empty()) title += " " + name;
  return {{"greeting", greeting},
          {"title", title},
          {"line", fmt::format("{} aktif görev · son 24 saatte {} başarılı yedek", active, successes24h)}};
}

// Counts warning and failed runs that started in the last 24 hours and skips runs with an
// unreadable started_at. Every such run is counted, but only the first three in service order are
// named. With no match the result is JSON null, so no alarm is shown.
json alarm(const json& runs, const JobIndex& jobs, Clock::time_point now) {
  const auto since = now - std::chrono::hours(24);
  int count = 0;
  std::vector<std::string> items;
  for (const auto& run : runs) {
    const auto status = textOf(run, "status");
    if (status != "warning" && status != "failed") continue;
    const auto at = instantOf(member(run, "started_at"));
    if (!at || *at < since) continue;
    ++count;
    if (items.size() < 3) items.push_back(jobs.nameOf(run) + (status == "failed" ? " başarısız" : " uyarı"));
  }
  if (count == 0) return nullptr;
  return {{"count", count},
          {"line", fmt::format("{} görev dikkat istiyor", count)},
          {"items", fmt::format("{}", fmt::join(items, " · "))}};
}

json trend(const json& runs, const std::vector<std::string>& days) {
  struct Bucket {
    int count = 0;
    double durationSum = 0;
  };
  std::map<std::string, Bucket, std::less<>> byDay;
  // A bucket is created up front for each listed day, so days without runs appear with zero and
  // runs from other days fail the find below.
  for (const auto& day : days) byDay[day];
  for (const auto& run : runs) {
    if (textOf(run, "status") != "success") continue;
    const auto it = byDay.find(dayOf(run));
    if (it == byDay.end()) continue;
    ++it->second.count;
    const auto duration = member(run, "duration_sec");
    // A run with a non-numeric duration is still counted, so it pulls the mean down.
    if (duration.is_number()) it->second.durationSum += duration.get<double>();
  }

  const double slot = (TREND_WIDTH - TREND_LEFT - TREND_RIGHT_MARGIN) / TREND_DAYS;
  const double plot = TREND_BASELINE - TREND_TOP;
  // Both scales start at 1, so a week with no successes never divides by zero in the bar and line
  // heights.
  int countScale = 1;
  long long durationScale = 1;
  std::vector<std::pair<int, long long>> figures;
  for (const auto& day : days) {
    const auto& bucket = byDay[day];
    // Mean in whole seconds, rounded half up: runs of 100 and 151 seconds give 125.5 -> 126.
    const long long mean = bucket.count > 0 ? roundHalfUp(bucket.durationSum / bucket.count) : 0;
    figures.emplace_back(bucket.count, mean);
    countScale = std::max(countScale, bucket.count);
    durationScale = std::max(durationScale, mean);
  }

  json buckets = json::array(), bars = json::array(), line = json::array();
  for (std::size_t i = 0; i < days.size(); ++i) {
    const auto [count, mean] = figures[i];
    // Shows the mean in minutes: 126 s -> 2.1 -> 2 dk. A zero mean shows a dash.
    const std::string meanText = mean > 0 ? fmt::format("{} dk", roundHalfUp(static_cast<double>(mean) / 60)) : "—";
    const auto tooltip = fmt::format("{}: {} başarılı, ort. {}", days[i], count, meanText);
    buckets.push_back({{"day", days[i]}, {"count", count}, {"meanSeconds", mean}, {"tooltip", tooltip}});
    // Bars scale to the busiest day, which fills the full plot height. Each bar is inset 1 unit
    // into its slot and is at least 2 wide.
    const double height = plot * count / countScale;
    bars.push_back({{"x", twoDecimals(TREND_LEFT + static_cast<double>(i) * slot + 1)},
                    {"y", twoDecimals(TREND_BASELINE - height)},
                    {"width", twoDecimals(std::max(2.0, slot - 2))},
                    {"height", twoDecimals(height)},
                    {"tooltip", tooltip}});
    // The mean-duration point sits at the slot centre and scales to the longest mean, so that day
    // reaches TREND_TOP and a zero mean sits on the baseline.
    const double centre = TREND_LEFT + static_cast<double>(i) * slot + slot / 2;
    line.push_back({{"x", roundHalfUp(centre)},
                    {"y", roundHalfUp(TREND_BASELINE - plot * static_cast<double>(mean) / static_cast<double>(durationScale))}});
  }
  return {{"caption", "Günlük başarılı yedek + ortalama süre"},
          {"buckets", std::move(buckets)},
          {"chart",
           {{"width", TREND_WIDTH},
            {"height", TREND_HEIGHT},
            {"left", TREND_LEFT},
            {"baseline", TREND_BASELINE},
            {"top", TREND_TOP},
            {"slot", slot},
            {"countScale", countScale},
            {"durationScale", durationScale},
            {"bars", std::move(bars)},
            {"line", std::move(line)}}},
          {"legend", {{"bars", "Başarılı yedek sayısı"}, {"line", "Ort. süre (dk)"}}}};
}

// Lists enabled jobs due no later than 24 hours from now. There is no lower bound, so overdue jobs
// are included. Sorting compares the raw next_run_at text, and stable_sort keeps service order for
// equal text. At most five rows are kept.
json upcoming(const json& jobs, Clock::time_point now) {
  const auto until = now + std::chrono::hours(24);
  std::vector<const json*> due;
  for (const auto& job : jobs) {
    if (!job.is_object() || !enabled(job)) continue;
    const auto at = instantOf(member(job, "next_run_at"));
    if (at && *at <= until) due.push_back(&job);
  }
  std::stable_sort(due.begin(), due.end(), [](const json* a, const json* b) {
    return textOf(*a, "next_run_at") < textOf(*b, "next_run_at");
  });
  json rows = json::array();
  for (const json* job : due) {
    if (rows.size() == 5) break;
    const auto size = sizeOf(*job, "last_run_size_bytes");
    rows.push_back({{"id", textOf(*job, "id")},
                    {"name", textOf(*job, "name")},
                    {"type", textOf(*job, "type")},
                    {"badge", typeBadge(textOf(*job, "type"))},
                    {"size", size ? formatBytes(*size) : std::string(NO_VALUE)},
                    {"at", textOf(*job, "next_run_at")}});
  }
  return {{"rows", std::move(rows)}, {"empty", "Sonraki 24 saatte yedek yok."}};
}

// Each job row gets one cell per day, taken from the first run for that job and day in service
// order, because try_emplace ignores later runs. The legend totals count every run in the list,
// not only runs in these seven days or for listed jobs. Unknown statuses show as pending, and no
// run shows as empty.
json grid(const json& jobs, const json& runs, const std::vector<std::string>& days) {
  // The first run (service order) of each job on each day.
  std::map<std::pair<std::string, std::string>, std::string> first;
  int success = 0, warning = 0, failed = 0;
  for (const auto& run : runs) {
    const auto status = textOf(run, "status");
    success += status == "success";
    warning += status == "warning";
    failed += status == "failed";
    first.try_emplace({textOf(run, "job_id"), dayOf(run)}, status);
  }
  json rows = json::array();
  for (const auto& job : jobs) {
    if (!job.is_object()) continue;
    const auto id = textOf(job, "id");
    json cells = json::array();
    for (const auto& day : days) {
      const auto found = first.find({id, day});
      std::string level = "empty";
      if (found != first.end()) {
        const auto& s = found->second;
        level = s == "failed" ? "fail" : s == "warning" ? "warn" : s == "success" ? "ok" : "pending";
      }
      cells.push_back({{"day", day}, {"level", level}, {"tooltip", fmt::format("{} — {}", day, level)}});
    }
    rows.push_back({{"id", id}, {"name", textOf(job, "name")}, {"cells", std::move(cells)}});
  }
  const auto jobCount = rows.size();
  return {{"title", "Son 7 Gün Aktivite"},
          {"subtitle", fmt::format("{} görev × 7 gün", jobCount)},
          {"days", days},
          {"rows", std::move(rows)},
          {"legend",
           {{"success", fmt::format("{} başarılı", success)},
            {"warning", fmt::format("{} uyarı", warning)},
            {"failed", fmt::format("{} hata", failed)}}},
          {"empty", "Henüz görev yok."}};
}

// Sums uploaded bytes per job type, but only for runs whose job is in the index and whose size is
// a whole number.
json storage(const json& runs, const JobIndex& jobs) {
  std::map<std::string, std::uint64_t, std::less<>> byType;
  std::uint64_t total = 0;
  for (const auto& run : runs) {
    const json* job = jobs.find(textOf(run, "job_id"));
    const auto bytes = sizeOf(run, "bytes_uploaded");
    if (!job || !bytes) continue;
    auto& sum = byType[textOf(*job, "type")];
    sum = saturatingAdd(sum, *bytes);
    total = saturatingAdd(total, *bytes);
  }
  std::vector<std::pair<std::string, std::uint64_t>> ordered(byType.begin(), byType.end());
  // Largest first; equal totals by type name, so the order never wobbles.
  std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.second > b.second; });

  json segments = json::array(), list = json::array();
  if (total > 0) {
    for (const auto& [type, bytes] : ordered) {
      // Share in hundredths of a percent, rounded half up: 1 of 3 bytes gives 3333.3 -> 3333 ->
      // 33.33%. Segments under 8% (800) get no label, and the rounded shares need not add up to
      // exactly 100.
      const auto hundredths = roundHalfUp(static_cast<double>(bytes) * 10000.0 / static_cast<double>(total));
      const double share = static_cast<double>(hundredths) / 100;
      segments.push_back({{"type", type},
                          {"share", share},
                          {"width", fmt::format("{:.2f}%", share)},
                          {"label", hundredths >= 800 ? json(type) : json(nullptr)},
                          {"colour", storageColour(type)},
                          {"tooltip", fmt::format("{}: {}", type, formatBytes(bytes))}});
      // Every type becomes a bar segment, but only the five largest appear in the list.
      if (list.size() < 5) {
        list.push_back({{"type", type}, {"label", capitalised(type)}, {"size", formatBytes(bytes)},
                        {"colour", storageColour(type)}});
      }
    }
  }
  return {{"title", "Depolama Dağılımı"},
          {"total", total > 0 ? json(formatBytes(total)) : json(nullptr)},
          {"segments", std::move(segments)},
          {"list", std::move(list)},
          {"empty", "Henüz yedek alınmadı."}};
}

// Orders runs newest first by comparing started_at as text and keeps at most eight. A success
// shows its size when known and a failure its error code when present. Any other status gets the
// grey tone and no detail.
json activity(const json& runs, const JobIndex& jobs) {
  std::vector<const json*> ordered;
  for (const auto& run : runs) {
    if (run.is_object()) ordered.push_back(&run);
  }
  std::stable_sort(ordered.begin(), ordered.end(), [](const json* a, const json* b) {
    return textOf(*a, "started_at") > textOf(*b, "started_at");
  });
  json items = json::array();
  for (const json* run : ordered) {
    if (items.size() == 8) break;
    const auto status = textOf(*run, "status");
    std::string detail, tone = "grey";
    if (status == "success") {
      tone = "emerald";
      if (const auto bytes = sizeOf(*run, "bytes_uploaded")) detail = " — " + formatBytes(*bytes);
    } else if (status == "failed") {
      tone = "red";
      detail = " başarısız";
      if (const auto code = textOf(*run, "error_code"); !code.empty()) detail += " (" + code + ")";
    } else if (status == "warning") {
      tone = "amber";
      detail = " uyarı verdi";
    }
    items.push_back({{"id", textOf(*run, "id")},
                     {"at", textOf(*run, "started_at")},
                     {"status", status},
                     {"tone", tone},
                     {"name", jobs.nameOf(*run)},
                     {"detail", detail}});
  }
  return {{"items", std::move(items)}, {"empty", "Henüz aktivite yok."}};
}

// Builds four fixed filing cards, each with a fixed day (26 or 15) and the name of the current
// local month. The first two are ok when any job of that type last succeeded. The third is warn
// whenever an eta job exists, whatever its runs. The fourth is always pending.
json tax(const json& jobs, Clock::time_point now, const date::time_zone& zone) {
  static constexpr std::array<std::string_view, 12> MONTHS = {"Ocak",    "Şubat", "Mart",  "Nisan",  "Mayıs", "Haziran",
                                                              "Temmuz", "Ağustos", "Eylül", "Ekim", "Kasım", "Aralık"};
  const date::year_month_day today{std::chrono::floor<date::days>(zone.to_local(now))};
  const auto month = MONTHS[static_cast<unsigned>(today.month()) - 1];
  auto lastSucceeded = [&](std::string_view type) {
    return std::any_of(jobs.begin(), jobs.end(), [&](const json& job) {
      return textOf(job, "type") == type && textOf(job, "last_run_status") == "success";
    });
  };
  const bool eta = std::any_of(jobs.begin(), jobs.end(), [](const json& job) { return textOf(job, "type") == "eta"; });
  auto card = [&](std::string_view label, int day, bool ok, std::string_view state, std::string_view okHint,
                  std::string_view pendingHint) {
    return json{{"label", label},
                {"date", fmt::format("{} {}", day, month)},
                {"state", ok ? state : "pending"},
                {"hint", ok ? okHint : pendingHint}};
  };
  json cards = json::array({
      card("KDV beyannamesi", 26, lastSucceeded("logo"), "ok", "✓ Logo Tiger yedeği güncel",
           "→ Logo Tiger yedeği henüz yok"),
      card("Muhtasar prim", 26, lastSucceeded("mikro"), "ok", "✓ Mikro yedeği güncel", "→ Mikro yedeği henüz yok"),
      card("Geçici vergi", 15, eta, "warn", "⚠ Eta yedeğini kontrol edin", "→ Eta yedeği henüz yok"),
      card("e-Defter", 15, false, "pending", "", "→ Henüz yedek görev yok"),
  });
  return {{"title", "📋 Beyanname Yedek Hazırlığı"},
          {"caption", "15-25 ay başlangıcı muhasebe yoğun"},
          {"cards", std::move(cards)}};
}

}  // namespace

// Rounds the gap to whole minutes, then picks a unit: 90 minutes -> 1.5 -> 2 saat, and 2160
// minutes -> 1.5 -> 2 gün. An instant up to half a minute in the past rounds to 0 and still reads
// as 0 dk sonra.
std::string relativeTime(Clock::time_point at, Clock::time_point now) {
  const auto minutes = roundHalfUp(std::chrono::duration<double, std::ratio<60>>(at - now).count());
  if (minutes < 0) return "geçti";
  if (minutes < 60) return fmt::format("{} dk sonra", minutes);
  if (minutes < 24 * 60) return fmt::format("{} saat sonra", roundHalfUp(static_cast<double>(minutes) / 60));
  return fmt::format("{} gün sonra", roundHalfUp(static_cast<double>(minutes) / (24 * 60)));
}

// Linear lookup in a fixed type-to-colour table; any unknown type gets the neutral grey fallback.
std::string storageColour(std::string_view type) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 11> COLOURS{{
      {"logo", "#be185d"},      // pink 700
      {"mikro", "#db2777"},     // pink 600
      {"eta", "#ec4899"},       // pink 500
      {"netsis", "#f472b6"},    // pink 400
      {"database", "#1d4ed8"},  // blue 700
      {"folder", "#d97706"},    // amber 600
      {"pst", "#4f46e5"},       // indigo 600
      {"imap", "#059669"},      // emerald 600
      {"system", "#737373"},    // neutral 500
      {"vm", "#7c3aed"},        // violet 600
      {"disk_image", "#8b5cf6"},  // violet 500
  }};
  for (const auto& [name, colour] : COLOURS) {
    if (name == type) return std::string(colour);
  }
  return "#a3a3a3";  // neutral 400
}

json dashboardFigures(const DashboardInputs& in) {
  const auto& zone = in.zone ? *in.zone : *date::locate_zone("UTC");
  const auto& jobs = listOf(in.jobs);
  const auto& runs = listOf(in.runs);
  const JobIndex index(jobs);

  // active counts enabled jobs whose status is active. next is the enabled job with the smallest
  // non-empty next_run_at text, and the first one wins ties.
  int active = 0;
  const json* next = nullptr;
  for (const auto& job : jobs) {
    if (!job.is_object()) continue;
    if (enabled(job) && textOf(job, "status") == "active") ++active;
    const auto at = textOf(job, "next_run_at");
    if (enabled(job) && !at.empty() && (!next || at < textOf(*next, "next_run_at"))) next = &job;
  }

  int successes24h = 0, recent7d = 0, success7d = 0;
  std::uint64_t uploaded = 0;
  // Uploaded bytes are summed over every run, whatever its time. Only runs with a readable
  // started_at count toward the 24-hour and 7-day figures. The 24-hour window excludes its start
  // and the 7-day window includes it.
  for (const auto& run : runs) {
    const auto status = textOf(run, "status");
    if (const auto bytes = sizeOf(run, "bytes_uploaded")) uploaded = saturatingAdd(uploaded, *bytes);
    const auto at = instantOf(member(run, "started_at"));
    if (!at) continue;
    if (status == "success" && *at > in.now - std::chrono::hours(24)) ++successes24h;
    if (*at >= in.now - std::chrono::hours(7 * 24)) {
      ++recent7d;
      success7d += status == "success";
    }
  }

  json successFigure = {{"value", std::string(NO_VALUE)}, {"percent", nullptr}};
  if (recent7d > 0) {
    // Success rate rounded half up: 2 of 3 runs gives 66.67 -> 67%.
    const auto percent = roundHalfUp(100.0 * success7d / recent7d);
    successFigure = {{"value", fmt::format("{}%", percent)}, {"percent", percent}};
  }
  json nextFigure = {{"value", std::string(NO_VALUE)}, {"hint", nullptr}};
  if (next) {
    const auto at = instantOf(member(*next, "next_run_at"));
    // If the chosen job's next_run_at text does not parse, the value falls back to NO_VALUE while
    // the hint still names the job.
    nextFigure = {{"value", at ? relativeTime(*at, in.now) : std::string(NO_VALUE)}, {"hint", textOf(*next, "name")}};
  }

  // welcome is true when the job list is empty, which also happens when in.jobs was not an array.
  // The trend covers TREND_DAYS local days and the grid a fixed 7.
  return {
      {"header", header(in, zone, active, successes24h)},
      {"welcome", jobs.empty()},
      {"alarm", alarm(runs, index, in.now)},
      {"kpis",
       {{"active", active},
        {"success7d", std::move(successFigure)},
        {"nextRun", std::move(nextFigure)},
        {"totalSize", uploaded > 0 ? formatBytes(uploaded) : std::string(NO_VALUE)}}},
      {"trend", trend(runs, dayList(in.now, zone, TREND_DAYS))},
      {"upcoming", upcoming(jobs, in.now)},
      {"grid", grid(jobs, runs, dayList(in.now, zone, 7))},
      {"storage", storage(runs, index)},
      {"activity", activity(runs, index)},
      {"tax", tax(jobs, in.now, zone)},
      {"offsite", offsiteFigure(in.offsite)},
      {"drill", latestDrill(jobs)},
  };
}

}  // namespace zelvora::figures
