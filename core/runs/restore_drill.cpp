/*
 * Runs one restore drill against kopia and decides when the next one is due. runDrill lists the
 * snapshot's files with filesOf and draws a random sample. batchesByName splits the sample into
 * groups whose base names differ, and each group is restored into its own numbered folder under a
 * fresh scratch folder. The engine's JSON summary is then mapped back to snapshot paths to count
 * verified files and failures. drillDue reads back the record that toJson produced, taken from the
 * job's metadata.
 */
#include "core/runs/restore_drill.h"

#include <date/date.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <system_error>

#include "core/runs/missed_runs.h"
#include "core/scheduler/cron_scheduler.h"

namespace zelvora::runs {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Error code for a drill that cannot run at all: the snapshot cannot be listed, its listing is
// unreadable, or no scratch folder can be made.
constexpr const char* DRILL_FAILED = "DRILL_FAILED";

// The options point at repo.password, so `repo` must outlive every kopia call made with them.
kopia::KopiaExecOptions optionsFor(const RepoAccess& repo, base::CancelToken* cancel) {
  kopia::KopiaExecOptions options;
  options.password = &repo.password;
  options.cancel = cancel;
  return options;
}

// Every file of the snapshot, by its path below the root.
base::Result<std::vector<std::string>> filesOf(const kopia::KopiaExecutor& kopia, const RepoAccess& repo,
                                               const std::string& snapshotId, base::CancelToken* cancel) {
  auto found = kopia.run({"--config-file", repo.configFile, "find", snapshotId, "*", "--limit=0", "--json"},
                         optionsFor(repo, cancel));
  if (!found) {
    return base::fail(base::Error::local(DRILL_FAILED, "the snapshot could not be listed: " +
                                                           found.error().stderrText.value_or(found.error().message)));
  }
  // A parse failure gives a discarded value, which fails the object check below. Only entries
  // typed "file" with a string path are kept; every other entry is skipped.
  const auto listed = json::parse(found->stdoutText, nullptr, false);
  if (!listed.is_object() || !listed.contains("matches") || !listed["matches"].is_array()) {
    return base::fail(base::Error::local(DRILL_FAILED, "the snapshot's listing is unreadable"));
  }
  std::vector<std::string> files;
  for (const auto& entry : listed["matches"]) {
    if (entry.value("type", "") == "file" && entry.contains("path") && entry["path"].is_string()) {
      files.push_back(entry["path"].get<std::string>());
    }
  }
  return files;
}

// Text after the last slash, or the whole path when it has none: "a/b/x.txt" gives "x.txt".
std::string baseName(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Files restored together into one folder must have different names.
std::vector<std::vector<std::string>> batchesByName(const std::vector<std::string>& sample) {
  std::vector<std::vector<std::string>> batches;
  std::vector<std::set<std::string>> names;
  // Each path goes into the first batch that lacks its base name, or opens a new batch. For
  // "a/x.txt", "b/x.txt", "c/y.txt": batch 0 takes a/x.txt, batch 1 is opened for b/x.txt because
  // batch 0 already has x.txt, and c/y.txt joins batch 0.
  for (const auto& path : sample) {
    const auto name = baseName(path);
    std::size_t i = 0;
    while (i < batches.size() && names[i].contains(name)) ++i;
    if (i == batches.size()) {
      batches.emplace_back();
      names.emplace_back();
    }
    batches[i].push_back(path);
    names[i].insert(name);
  }
  return batches;
}

}  // namespace

// The time is floored to whole seconds and written as UTC with a trailing Z; each failure keeps
// only its path and code, not its message.
json DrillResult::toJson(std::chrono::system_clock::time_point at) const {
  json failed = json::array();
  for (const auto& f : failures) failed.push_back({{"path", f.path}, {"code", f.code}});
  return {{"at", date::format("%FT%TZ", std::chrono::floor<std::chrono::seconds>(at))},
          {"snapshot", snapshotId},
          {"filesInSnapshot", filesInSnapshot},
          {"checked", checked},
          {"verified", verified},
          {"passed", passed()},
          {"failures", std::move(failed)}};
}

// Due when there is no readable record of a last drill, when its time does not parse, when it is
// at least DRILL_INTERVAL old, or when it lies in the future. With 30 days, a drill 29 days ago is
// not due and one 30 days ago is.
bool drillDue(const json& jobMetadata, std::chrono::system_clock::time_point now) {
  if (!jobMetadata.is_object() || !jobMetadata.contains(DRILL_METADATA_KEY)) return true;
  const auto& last = jobMetadata[DRILL_METADATA_KEY];
  if (!last.is_object() || !last.contains("at") || !last["at"].is_string()) return true;
  const auto at = parseServiceTime(last["at"].get<std::string>());
  return !at || now - *at >= DRILL_INTERVAL || *at > now;
}

base::Result<DrillResult> runDrill(const kopia::KopiaExecutor& kopia, const RepoAccess& repo,
                                   const std::string& snapshotId, const fs::path& scratch, std::size_t sampleSize,
                                   base::CancelToken* cancel) {
  auto files = filesOf(kopia, repo, snapshotId, cancel);
  if (!files) return std::unexpected(files.error());
  DrillResult result;
  result.snapshotId = snapshotId;
  result.filesInSnapshot = files->size();
  std::vector<std::string> sample;
  // The generator is seeded fresh for each drill; std::sample takes every file when the snapshot
  // has fewer than sampleSize.
  std::mt19937_64 random{std::random_device{}()};
  std::sample(files->begin(), files->end(), std::back_inserter(sample), sampleSize, random);
  result.checked = sample.size();

  const fs::path folder = scratch / ("zelvora-drill-" + scheduler::newUuidV4());
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return base::fail(base::Error::local(DRILL_FAILED, "no scratch folder: " + ec.message()));
  const auto batches = batchesByName(sample);
  for (std::size_t b = 0; b < batches.size(); ++b) {
    const fs::path target = folder / std::to_string(b);
    std::vector<std::string> args{"--config-file", repo.configFile, "snapshot", "restore"};
    std::map<std::string, std::string> byName;  // name in the target -> path in the snapshot
    for (const auto& path : batches[b]) {
      args.push_back(snapshotId + "/" + path);
      byName[baseName(path)] = path;
    }
    // One entry restored alone becomes the target itself; several go into it.
    if (batches[b].size() == 1) {
      fs::create_directories(target, ec);
      args.push_back((target / baseName(batches[b].front())).string());
    } else {
      args.push_back(target.string());
    }
    args.emplace_back("--json");
    auto restored = kopia.run(args, optionsFor(repo, cancel));
    // A restore that met damage exits non-zero and still prints its summary.
    const std::string out = restored ? restored->stdoutText : restored.error().stdoutText.value_or("");
    const auto summary = json::parse(out, nullptr, false);
    // Without a summary nothing can be attributed to single files, so every file of the batch
    // fails with the run's error code and message, or with RESTORE_ERROR when the run itself
    // succeeded.
    if (!summary.is_object()) {
      for (const auto& path : batches[b]) {
        result.failures.push_back({path, restored ? "RESTORE_ERROR" : restored.error().code,
                                   restored ? "unreadable summary" : restored.error().message});
      }
      continue;
    }
    std::set<std::string> failed;
    for (const auto& e : summary.value("errors", json::array())) {
      const auto where = e.value("path", std::string());
      std::string inSnapshot = where;
      for (const auto& [name, path] : byName) {
        // An error path equal to a target entry, or starting with it followed by a dot, is
        // credited to that entry's snapshot path; any other path is reported as the engine gave
        // it.
        if (where == (target / name).string() || where.starts_with((target / name).string() + ".")) inSnapshot = path;
      }
      failed.insert(inSnapshot);
      result.failures.push_back({inSnapshot, e.value("code", std::string("RESTORE_ERROR")), e.value("message", "")});
    }
    // Each file restored under its name is a verified copy.
    for (const auto& [name, path] : byName) {
      // A file counts only when no error named it and a regular file exists where it should be. A
      // file that is missing without an error is neither verified nor a failure, and it still
      // makes passed() false.
      if (!failed.contains(path) && fs::is_regular_file(target / name, ec)) ++result.verified;
    }
  }
  fs::remove_all(folder, ec);
  return result;
}

}  // namespace zelvora::runs
