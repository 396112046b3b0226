// Retention: which snapshots of one source a policy keeps. A policy keeps the
// N newest snapshots, and the newest snapshot of each of the N most recent
// hours, days, ISO weeks, months and years that have one (local time), the
// way kopia's and restic's policies do; a snapshot kept by any rule stays.
// A policy with every count at zero keeps everything.
//
// Pure functions; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/common/error.h"
#include "engine/repo/snapshot.h"

namespace zelvora::engine {

struct RetentionPolicy {
  int keepLatest = 0;
  int keepHourly = 0;
  int keepDaily = 0;
  int keepWeekly = 0;
  int keepMonthly = 0;
  int keepAnnual = 0;

  [[nodiscard]] bool keepsEverything() const {
    return keepLatest == 0 && keepHourly == 0 && keepDaily == 0 && keepWeekly == 0 && keepMonthly == 0 &&
           keepAnnual == 0;
  }
};

// kopia's field names ("keepLatest", …) under "retention".
nlohmann::json retentionJson(const RetentionPolicy& policy);
Result<RetentionPolicy> retentionFromJson(const nlohmann::json& j);

// For each snapshot (same order as given, all of one source) the reasons it
// is kept ("latest-1", "daily-3", …); an empty list means it expires.
std::vector<std::vector<std::string>> applyRetention(const std::vector<SnapshotManifest>& snapshots,
                                                     const RetentionPolicy& policy);

// Seconds since the epoch of an RFC 3339 UTC time as the engine writes it.
std::optional<std::int64_t> parseRfc3339(const std::string& text);

}  // namespace zelvora::engine
