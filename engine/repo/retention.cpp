#include "engine/repo/retention.h"

#include <algorithm>
#include <ctime>
#include <set>

namespace zelvora::engine {

nlohmann::json retentionJson(const RetentionPolicy& p) {
  return {{"retention",
           {{"keepLatest", p.keepLatest},
            {"keepHourly", p.keepHourly},
            {"keepDaily", p.keepDaily},
            {"keepWeekly", p.keepWeekly},
            {"keepMonthly", p.keepMonthly},
            {"keepAnnual", p.keepAnnual}}}};
}

Result<RetentionPolicy> retentionFromJson(const nlohmann::json& j) {
  try {
    const auto& r = j.at("retention");
    RetentionPolicy p;
    p.keepLatest = r.value("keepLatest", 0);
    p.keepHourly = r.value("keepHourly", 0);
    p.keepDaily = r.value("keepDaily", 0);
    p.keepWeekly = r.value("keepWeekly", 0);
    p.keepMonthly = r.value("keepMonthly", 0);
    p.keepAnnual = r.value("keepAnnual", 0);
    return p;
  } catch (const nlohmann::json::exception& e) {
    return fail(CORRUPT, std::string("retention policy is malformed: ") + e.what());
  }
}

std::optional<std::int64_t> parseRfc3339(const std::string& text) {
  std::tm tm{};
  if (text.size() < 20 || ::strptime(text.c_str(), "%Y-%m-%dT%H:%M:%S", &tm) == nullptr) return std::nullopt;
  return static_cast<std::int64_t>(::timegm(&tm));
}

std::vector<std::vector<std::string>> applyRetention(const std::vector<SnapshotManifest>& snapshots,
                                                     const RetentionPolicy& policy) {
  std::vector<std::vector<std::string>> reasons(snapshots.size());
  if (policy.keepsEverything()) {
    for (auto& r : reasons) r.push_back("no retention policy");
    return reasons;
  }
  // Newest first; the start time orders snapshots (equal text sorts equal).
  std::vector<std::size_t> order(snapshots.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return snapshots[a].startTime > snapshots[b].startTime; });

  struct Rule {
    const char* name;
    int count;
    const char* bucket;  // strftime format of the period; null: every snapshot is its own
  };
  const Rule rules[] = {
      {"latest", policy.keepLatest, nullptr},   {"hourly", policy.keepHourly, "%Y-%m-%d %H"},
      {"daily", policy.keepDaily, "%Y-%m-%d"},  {"weekly", policy.keepWeekly, "%G-W%V"},
      {"monthly", policy.keepMonthly, "%Y-%m"}, {"annual", policy.keepAnnual, "%Y"},
  };
  for (const Rule& rule : rules) {
    if (rule.count <= 0) continue;
    std::set<std::string> seen;
    int kept = 0;
    for (std::size_t i : order) {
      if (kept >= rule.count) break;
      std::string bucket = snapshots[i].id;
      if (rule.bucket != nullptr) {
        auto seconds = parseRfc3339(snapshots[i].startTime);
        if (!seconds) {  // never expire what cannot be placed in time
          if (reasons[i].empty()) reasons[i].push_back("unreadable time");
          continue;
        }
        std::time_t t = static_cast<std::time_t>(*seconds);
        std::tm local{};
        ::localtime_r(&t, &local);
        char text[32];
        std::strftime(text, sizeof text, rule.bucket, &local);
        bucket = text;
      }
      if (!seen.insert(bucket).second) continue;
      reasons[i].push_back(std::string(rule.name) + "-" + std::to_string(++kept));
    }
  }
  return reasons;
}

}  // namespace zelvora::engine
