// JobPlan: what a run needs to know of a backup job, read from the job record
// the service returns (GET /v1/backup-jobs/:id): its sources, tags, exclude
// patterns and retention. Read leniently: a source the core cannot read is
// kept with its kind so the run can fail it by name, never silently skip it.
//
// Thread safety: plain values and pure functions.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zelvora::runs {

inline constexpr const char* SOURCE_KIND_FOLDER = "folder";
// The tag every scheduled snapshot carries, naming its job.
inline constexpr const char* TAG_JOB_ID = "job_id";

struct SourcePlan {
  std::string kind;  // "folder", "postgres", "imap", "logo_tiger", … ("" when missing)
  std::string path;  // for a folder (or pst) source
};

// kopia's keep counts; an absent count leaves that rule off.
struct RetentionPlan {
  std::optional<std::int64_t> keepLatest, keepHourly, keepDaily, keepWeekly, keepMonthly, keepAnnual;
  [[nodiscard]] bool empty() const {
    return !keepLatest && !keepHourly && !keepDaily && !keepWeekly && !keepMonthly && !keepAnnual;
  }
};

// Megabits per second for what is sent over the network on the job's behalf
// (the offsite copy after its runs), during and outside office hours; 0: no
// limit.
struct BandwidthPlan {
  double officeMbps = 0;
  double afterHoursMbps = 0;
  [[nodiscard]] bool limited() const { return officeMbps > 0 || afterHoursMbps > 0; }
};

// The job's backup window, minutes after midnight in the job's zone; `to`
// before `from` reaches past midnight ("18:00"–"06:00").
struct BackupWindow {
  int fromMinute = 0;
  int toMinute = 0;
};

struct JobPlan {
  std::string id;
  std::string name;
  std::string type;
  std::vector<SourcePlan> sources;
  std::vector<std::string> excludePatterns;
  std::vector<std::string> tags;
  RetentionPlan retention;
  BandwidthPlan bandwidth;
  std::string timezone;               // the schedule's IANA zone ("" when absent)
  std::optional<BackupWindow> window;  // absent, or unreadable
  nlohmann::json metadata = nlohmann::json::object();  // the job's free data, as stored
};

// The job record, bare or inside a {"data": …} envelope. Error: what is
// missing (an id).
std::expected<JobPlan, std::string> parseJobPlan(const nlohmann::json& record);

// The job's tags as kopia's key:value pairs: "musteri:acme" stays a pair, a
// plain "acil" becomes "acil:true"; a tag with an empty key is left out. The
// job's id is always there under TAG_JOB_ID.
std::map<std::string, std::string> snapshotTags(const JobPlan& job);

}  // namespace zelvora::runs
