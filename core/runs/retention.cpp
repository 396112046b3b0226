/*
 * Turns a job's keep counts into kopia policy for each backed-up source, expires what the policy
 * drops, then runs one maintenance pass. runJson prefixes the repository's config file, passes the
 * password and parses stdout as JSON. Any engine or parse failure becomes RETENTION_FAILED, and
 * the first one ends applyRetention.
 */
#include "core/runs/retention.h"

#include <nlohmann/json.hpp>

namespace zelvora::runs {
namespace {

using nlohmann::json;

// Only the last non-empty line of the engine's reason is kept: "notice\nerror: locked\n" becomes
// "error: locked".
base::Error engineFailure(const std::string& step, const kopia::KopiaError& e) {
  std::string reason = e.stderrText.value_or(e.message);
  while (!reason.empty() && reason.back() == '\n') reason.pop_back();
  if (const auto nl = reason.rfind('\n'); nl != std::string::npos) reason = reason.substr(nl + 1);
  return base::Error::local(RETENTION_FAILED, step + ": " + reason);
}

base::Result<json> runJson(const kopia::KopiaExecutor& kopia, const RepoAccess& repo, std::vector<std::string> args,
                           const std::string& step) {
  args.insert(args.begin(), {"--config-file", repo.configFile});
  kopia::KopiaExecOptions options;
  options.password = &repo.password;
  auto ran = kopia.run(args, options);
  if (!ran) return base::fail(engineFailure(step, ran.error()));
  auto parsed = json::parse(ran->stdoutText, nullptr, false);
  if (parsed.is_discarded()) return base::fail(base::Error::local(RETENTION_FAILED, step + ": unreadable output"));
  return parsed;
}

// Zero when the field is missing or is not an unsigned integer, so a negative or fractional value
// also reads as 0.
std::uint64_t unsignedOf(const json& record, const char* name) {
  const auto it = record.find(name);
  return it != record.end() && it->is_number_unsigned() ? it->get<std::uint64_t>() : 0;
}

}  // namespace

base::Result<RetentionResult> applyRetention(const kopia::KopiaExecutor& kopia, const RepoAccess& repo,
                                             const std::vector<std::string>& sources, const RetentionPlan& retention,
                                             bool reclaimAtOnce) {
  RetentionResult result;
  // With nothing to apply, no policy is set and no maintenance runs.
  if (retention.empty() || sources.empty()) return result;
  const auto flag = [](const char* name, const std::optional<std::int64_t>& n) {
    // An absent count is written as 0, so keepDaily 7 with no keepHourly gives --keep-daily=7 and
    // --keep-hourly=0.
    return std::string("--") + name + "=" + std::to_string(n.value_or(0));
  };
  for (const auto& source : sources) {
    auto set = runJson(kopia, repo,
                       {"policy", "set", source, flag("keep-latest", retention.keepLatest),
                        flag("keep-hourly", retention.keepHourly), flag("keep-daily", retention.keepDaily),
                        flag("keep-weekly", retention.keepWeekly), flag("keep-monthly", retention.keepMonthly),
                        flag("keep-annual", retention.keepAnnual), "--json"},
                       "policy set");
    if (!set) return std::unexpected(set.error());
    auto expired = runJson(kopia, repo, {"snapshot", "expire", source, "--json"}, "snapshot expire");
    if (!expired) return std::unexpected(expired.error());
    if (expired->is_array()) {
      for (const auto& record : *expired) {
        // Only records marked deleted that carry a string id count as forgotten.
        if (record.value("deleted", false) && record.contains("id") && record["id"].is_string()) {
          result.forgotten.push_back(record["id"].get<std::string>());
        }
      }
    }
  }
  // Maintenance runs after every applied policy, not only when this run
  // forgot something: it also deletes what an earlier run marked.
  std::vector<std::string> maintenance{"maintenance", "run", "--json"};
  // --safety=none lets this pass delete unused data at once, without leaving it to a later run.
  if (reclaimAtOnce) maintenance.emplace_back("--safety=none");
  auto reclaimed = runJson(kopia, repo, maintenance, "maintenance run");
  if (!reclaimed) return std::unexpected(reclaimed.error());
  result.bytesReclaimed = unsignedOf(*reclaimed, "bytesDeleted");
  result.packsPending = unsignedOf(*reclaimed, "packsPending");
  return result;
}

}  // namespace zelvora::runs
