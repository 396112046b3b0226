// RunExecutor: carries out runs of backup jobs, whether a cron firing, "run
// now" or a dry run from the jobs views asked for them. For each run it reads
// the job from the service, creates the run there, and on a thread of its own
// backs the job's folders up through the engine (or, for a dry run, counts
// what would be backed up and writes nothing), sends heartbeats with the real
// byte and file counts while the engine works, registers every snapshot made,
// applies the job's retention after a successful run, and completes the run
// with its real status, counts, duration and error.
//
// Runs of one job never overlap: asking for a job whose run is still going is
// refused with JOB_RUN_BUSY (a firing in that time is skipped, not queued).
// The service credentials are the scheduler's (set by its sync); the
// repository's configuration and password come from `repo` at the start of
// each run and stay in the core.
//
// Thread safety: every method may be called from any thread. start() blocks
// for the two service calls that precede the work (never call it on the UI
// thread); the work itself runs on the run's thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/clock.h"
#include "base/error.h"
#include "core/kopia/executor.h"
#include "core/runs/repository_gate.h"
#include "core/runs/run_outcome.h"
#include "core/runs/source_work.h"
#include "core/scheduler/event_channel.h"
#include "core/scheduler/scheduler_state.h"

namespace zelvora::runs {

inline constexpr const char* JOB_RUN_BUSY = "JOB_RUN_BUSY";
inline constexpr const char* VAULT_LOCKED = "VAULT_LOCKED";
inline constexpr const char* NOT_SIGNED_IN = "NOT_SIGNED_IN";
inline constexpr const char* EXECUTOR_STOPPED = "EXECUTOR_STOPPED";

enum class Trigger { Schedule, Manual, DryRun };
// "schedule", "manual", "dry_run": the run's triggeredBy at the service.
std::string_view triggerName(Trigger trigger);

// The account's repository for a run; none while the vault is locked or has
// no repository.
using RepoAccessor = std::function<std::optional<RepoAccess>()>;

struct ExecutorOptions {
  std::chrono::milliseconds requestTimeout{30'000};  // each service call
  base::Clock::duration heartbeatInterval = std::chrono::seconds{5};
  // Maintenance after retention deletes unused data at once instead of a day
  // later (only where nothing else uses the repository).
  bool reclaimAtOnce = false;
  // Restore drills after successful scheduled runs, once a month per job.
  bool drills = true;
  std::size_t drillSample = 50;
  // Shared with the offsite copy: a run's work waits while a copy goes on,
  // and a copy waits for the runs in progress (dry runs write nothing and
  // never wait). None: runs do not coordinate.
  std::shared_ptr<RepositoryGate> gate{};
};

// A run that ended, for those who follow runs (the tests, the drills).
struct FinishedRun {
  std::string jobId;
  std::string runId;
  Trigger trigger = Trigger::Schedule;
  RunOutcome outcome;
  bool completed = false;  // the service took the completion
  std::optional<nlohmann::json> drill;  // the restore drill that followed, as recorded
  // What the offsite copy after the run may send, bytes a second (the job's
  // office or after-hours limit when the run ended, send_limit.h); 0: none.
  std::uint64_t sendLimitBytesPerSec = 0;
};

class RunExecutor {
 public:
  RunExecutor(std::shared_ptr<scheduler::SchedulerState> state, std::shared_ptr<const kopia::KopiaExecutor> kopia,
              RepoAccessor repo, ExecutorOptions options = {});
  ~RunExecutor();  // stop()
  RunExecutor(const RunExecutor&) = delete;
  RunExecutor& operator=(const RunExecutor&) = delete;

  // Starts a run of `jobId`; gives the new run record. Refused with
  // NOT_SIGNED_IN (the scheduler holds no session), VAULT_LOCKED (no
  // repository; a dry run needs none), JOB_RUN_BUSY, EXECUTOR_STOPPED, or
  // the service's error for the job or the run's creation.
  base::Result<nlohmann::json> start(const std::string& jobId, Trigger trigger);

  // Stops the engine of every run in progress; each completes "cancelled".
  // Returns once they have ended.
  void cancelAll();
  // cancelAll() and refuse every later start. Idempotent.
  void stop();

  [[nodiscard]] bool running(const std::string& jobId) const;
  // Waits until no run is in progress; false when `limit` passed first.
  bool waitIdle(std::chrono::milliseconds limit);
  // Called on the run's thread after each run ended. Set before the first start.
  void onFinished(std::function<void(const FinishedRun&)> listener);

 private:
  struct Run;
  void execute(Run& run);
  void heartbeats(Run& run);
  std::optional<nlohmann::json> drill(Run& run, const RunOutcome& outcome);
  void reapFinished();

  std::shared_ptr<scheduler::SchedulerState> state_;
  std::shared_ptr<const kopia::KopiaExecutor> kopia_;
  RepoAccessor repo_;
  ExecutorOptions options_;
  std::function<void(const FinishedRun&)> onFinished_;

  mutable std::mutex mutex_;
  std::condition_variable idle_;
  bool stopped_ = false;
  std::uint64_t generation_ = 0;  // counts cancelAll(); a run started across one is cancelled
  std::set<std::string> busy_;  // jobs with a run being started or in progress
  std::list<std::unique_ptr<Run>> runs_;
};

// What the run reporter does with a firing: a scheduled run of its job. A
// firing while the job's last run still goes is skipped (logged), never
// queued: runs of one job never overlap.
std::function<void(const scheduler::SchedulerEvent&)> firingHandler(std::shared_ptr<RunExecutor> executor);

}  // namespace zelvora::runs
