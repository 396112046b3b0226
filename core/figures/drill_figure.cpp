/*
 * Turns a job's metadata.restoreDrill record into the drill figure the views show. jobDrill checks
 * and normalises one record, returning null when any needed field is unreadable. latestDrill runs
 * jobDrill over every job and keeps a single drill, ranking a failed one above any passed one and,
 * between two with the same outcome, the later one.
 */
#include "core/figures/drill_figure.h"

#include <string>

#include "core/figures/job_labels.h"
#include "records/date_time.h"

namespace zelvora::figures {

using nlohmann::json;

namespace {

// Null when the job, its metadata or the record is missing or not an object; the pointer is into
// `job`.
const json* drillRecord(const json& job) {
  if (!job.is_object()) return nullptr;
  const auto metadata = job.find("metadata");
  if (metadata == job.end() || !metadata->is_object()) return nullptr;
  const auto record = metadata->find("restoreDrill");
  return record != metadata->end() && record->is_object() ? &*record : nullptr;
}

std::string textOf(const json& record, const char* name) {
  const auto it = record.find(name);
  return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

json jobDrill(const json& job) {
  const json* record = drillRecord(job);
  if (!record) return nullptr;
  const auto at = records::toIsoUtc(record->value("at", json(nullptr)));
  const auto checked = wholeCount(record->value("checked", json(nullptr)));
  const auto verified = wholeCount(record->value("verified", json(nullptr)));
  // Any unreadable field drops the whole record rather than showing part of it; 6 verified of 5
  // checked is rejected too.
  if (!at || !checked || !verified || *verified > *checked) return nullptr;

  json failures = json::array();
  std::size_t failureCount = 0;
  if (const auto listed = record->find("failures"); listed != record->end() && listed->is_array()) {
    // failureCount counts every listed entry, including non-objects and those beyond the shown
    // limit.
    failureCount = listed->size();
    for (const auto& failure : *listed) {
      if (failures.size() == DRILL_FAILURES_SHOWN) break;
      if (failure.is_object()) failures.push_back({{"path", textOf(failure, "path")}, {"code", textOf(failure, "code")}});
    }
  }
  const auto claimed = record->find("passed");
  // The record's claim alone is not enough: true with 49 of 50 verified comes out false.
  const bool passed = claimed != record->end() && claimed->is_boolean() && claimed->get<bool>() &&
                      *verified == *checked && failureCount == 0;
  return {{"at", *at},
          {"checked", *checked},
          {"verified", *verified},
          {"passed", passed},
          {"failures", std::move(failures)},
          {"failureCount", failureCount}};
}

json latestDrill(const json& jobs) {
  if (!jobs.is_array()) return nullptr;
  json best = nullptr;
  for (const auto& job : jobs) {
    auto drill = jobDrill(job);
    if (drill.is_null()) continue;
    const bool failed = !drill["passed"].get<bool>();
    if (!best.is_null()) {
      const bool bestFailed = !best["passed"].get<bool>();
      // Both times are UTC texts of one shape, so they compare as texts.
      const bool newer = drill["at"].get_ref<const std::string&>() > best["at"].get_ref<const std::string&>();
      // A passed candidate never replaces a failed best, a failed candidate always replaces a
      // passed best, and otherwise only a later time replaces.
      if (bestFailed && !failed) continue;
      if (bestFailed == failed && !newer) continue;
    }
    best = {{"jobId", textOf(job, "id")},
            {"jobName", textOf(job, "name")},
            {"at", drill["at"]},
            {"checked", drill["checked"]},
            {"verified", drill["verified"]},
            {"passed", !failed},
            {"tone", failed ? "warn" : "ok"}};
  }
  return best;
}

}  // namespace zelvora::figures
