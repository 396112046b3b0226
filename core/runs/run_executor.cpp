/*
 * Starts and tracks runs of jobs, at most one per job at a time, each on its own thread. start
 * checks the session, reserves the job in busy_, fetches and parses the job, creates the run at
 * the service and hands a Run to a thread that calls execute. execute takes a shared gate hold,
 * backs up or dry-runs the sources, applies retention, stops the heartbeat thread and completes
 * the run. It may then run a restore drill before telling the onFinished listener. cancelAll and
 * stop cancel every run and wait for it; reapFinished joins the finished threads.
 */
#include "core/runs/run_executor.h"

#include <thread>

#include "base/cancel_token.h"
#include "base/clock_signal.h"
#include "core/log/log.h"
#include "core/runs/job_plan.h"
#include "core/runs/restore_drill.h"
#include "core/runs/retention.h"
#include "core/runs/run_service.h"
#include "core/runs/send_limit.h"

namespace zelvora::runs {
namespace {

namespace log = zelvora::log;
using nlohmann::json;
constexpr auto TARGET = log::TARGET_EVENT_CONSUMER;

}  // namespace

// Schedule falls out of the switch, so it and any value outside the enum give "schedule".
std::string_view triggerName(Trigger trigger) {
  switch (trigger) {
    case Trigger::Manual: return "manual";
    case Trigger::DryRun: return "dry_run";
    case Trigger::Schedule: break;
  }
  return "schedule";
}

// State of one run, shared by its worker thread, its heartbeat thread and the executor; runs_ owns
// it until reapFinished joins its thread.
struct RunExecutor::Run {
  Run(base::Clock& clock, scheduler::ApiCredentials credentials, std::chrono::milliseconds timeout, JobPlan j,
      std::string id, Trigger t, std::optional<RepoAccess> r)
      : service(std::move(credentials), timeout), job(std::move(j)), runId(std::move(id)), trigger(t), repo(std::move(r)),
        heartbeatSignal(clock) {}

  RunService service;
  JobPlan job;
  std::string runId;
  Trigger trigger;
  std::optional<RepoAccess> repo;  // none for a dry run without a repository
  base::CancelToken cancel;
  base::ClockSignal heartbeatSignal;
  std::mutex mutex;  // guards the two fields below
  WorkProgress progress;
  bool workDone = false;
  std::atomic<bool> finished{false};
  std::thread thread;
};

RunExecutor::RunExecutor(std::shared_ptr<scheduler::SchedulerState> state,
                         std::shared_ptr<const kopia::KopiaExecutor> kopia, RepoAccessor repo, ExecutorOptions options)
    : state_(std::move(state)), kopia_(std::move(kopia)), repo_(std::move(repo)), options_(options) {}

RunExecutor::~RunExecutor() { stop(); }

void RunExecutor::onFinished(std::function<void(const FinishedRun&)> listener) {
  std::lock_guard lock(mutex_);
  onFinished_ = std::move(listener);
}

bool RunExecutor::running(const std::string& jobId) const {
  std::lock_guard lock(mutex_);
  return busy_.contains(jobId);
}

base::Result<json> RunExecutor::start(const std::string& jobId, Trigger trigger) {
  // Threads of runs that already ended are joined first, so runs_ does not keep finished entries.
  reapFinished();
  auto credentials = state_->credentials();
  if (!credentials || credentials->accessToken.empty()) {
    return base::fail(base::Error::local(NOT_SIGNED_IN, "the scheduler holds no session"));
  }
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(mutex_);
    if (stopped_) return base::fail(base::Error::local(EXECUTOR_STOPPED, "the program is closing"));
    // The generation seen here lets the end of start detect a cancelAll that ran while the service
    // was being asked.
    generation = generation_;
    // The job is reserved before any network call, so a second start for it fails with
    // JOB_RUN_BUSY; release undoes the reservation on every early return.
    if (!busy_.insert(jobId).second) {
      return base::fail(base::Error::local(JOB_RUN_BUSY, "a run of this job is still in progress"));
    }
  }
  const auto release = [&] {
    std::lock_guard lock(mutex_);
    busy_.erase(jobId);
    idle_.notify_all();
  };
  auto repo = repo_ ? repo_() : std::nullopt;
  if (!repo && trigger != Trigger::DryRun) {
    release();
    return base::fail(base::Error::local(VAULT_LOCKED, "unlock the vault before running a backup"));
  }
  RunService service(credentials->clone(), options_.requestTimeout);
  auto record = service.job(jobId);
  if (!record) {
    release();
    return std::unexpected(record.error());
  }
  auto plan = parseJobPlan(*record);
  if (!plan) {
    release();
    return base::fail(base::Error::local("API_RESPONSE_PARSE", plan.error()));
  }
  auto created = service.createRun(jobId, triggerName(trigger));
  if (!created) {
    log::error(TARGET, "run create failed", {{"job_id", jobId}, {"code", created.error().code}});
    release();
    return created;
  }
  const std::string runId = (*created)["id"].get<std::string>();
  log::info(TARGET, "run created", {{"job_id", jobId}, {"run_id", runId}, {"trigger", std::string(triggerName(trigger))}});

  // This service has done its part; the Run gets the original credentials and a service of its
  // own.
  service.forgetToken();
  auto run = std::make_unique<Run>(state_->clock(), std::move(*credentials), options_.requestTimeout, std::move(*plan),
                                   runId, trigger, std::move(repo));
  auto* raw = run.get();
  // The lock is held until start returns, so the new thread's own uses of mutex_ wait until the
  // Run is in runs_.
  std::lock_guard lock(mutex_);
  // cancelAll() or stop() came in between: the run completes cancelled at once.
  if (stopped_ || generation != generation_) raw->cancel.cancel();
  runs_.push_back(std::move(run));
  raw->thread = std::thread([this, raw, jobId] {
    execute(*raw);
    std::lock_guard done(mutex_);
    busy_.erase(jobId);
    raw->finished.store(true);
    idle_.notify_all();
  });
  return std::move(*created);
}

void RunExecutor::execute(Run& run) {
  auto& clock = state_->clock();
  const auto startedAt = clock.now();
  // The heartbeat thread starts before any work, so heartbeats also cover the wait for the gate.
  std::thread heartbeat([this, &run] { heartbeats(run); });

  RunOutcome outcome;
  // The repository is written only while no offsite copy reads it.
  std::optional<GateHold> held;
  // Dry runs take no hold. When the token ends the wait, no hold is taken and the check below
  // completes the run as cancelled.
  if (options_.gate && run.trigger != Trigger::DryRun && !run.cancel.cancelled()) {
    if (options_.gate->enterShared(&run.cancel)) held.emplace(options_.gate.get(), false);
  }
  if (run.cancel.cancelled()) {
    outcome.cancel();
  } else {
    // A dry run without a repository gets this empty RepoAccess; because it is static, the
    // reference held by work stays valid.
    static const RepoAccess NO_REPO{};
    SourceWork work{.kopia = *kopia_,
                    .repo = run.repo ? *run.repo : NO_REPO,
                    .cancel = &run.cancel,
                    .onProgress =
                        [&run](const WorkProgress& p) {
                          // Only the latest progress is kept, under run.mutex, for the heartbeat
                          // thread to read.
                          std::lock_guard lock(run.mutex);
                          run.progress = p;
                        },
                    .registerSnapshot = [&run](const json& body) -> base::Result<std::string> {
                      auto made = run.service.registerSnapshot(body);
                      if (!made) return std::unexpected(made.error());
                      // The reply may wrap the record in "data" or be the record itself; a missing
                      // id yields an empty string.
                      const json& record = made->contains("data") ? (*made)["data"] : *made;
                      return record.value("id", std::string());
                    }};
    if (run.trigger == Trigger::DryRun) {
      dryRunSources(run.job, work, outcome);
    } else {
      backUpSources(run.job, work, outcome);
    }
    // Retention only after a run that backed every folder up.
    if (run.trigger != Trigger::DryRun && outcome.status == STATUS_SUCCESS && !run.job.retention.empty()) {
      std::vector<std::string> sources;
      for (const auto& made : outcome.snapshots) sources.push_back(made.source);
      // run.repo is set here, since start refuses any non-dry run without a repository. A
      // retention failure is recorded through outcome.warn instead of ending the run.
      auto applied = applyRetention(*kopia_, *run.repo, sources, run.job.retention, options_.reclaimAtOnce);
      if (!applied) {
        outcome.warn(RETENTION_FAILED, applied.error().message);
      } else {
        outcome.log.push_back("Saklama: " + std::to_string(applied->forgotten.size()) + " eski yedek silindi");
        if (!applied->forgotten.empty()) {
          // The service is told which snapshots kopia forgot; a failure there is only logged.
          if (auto marked = run.service.expireSnapshots(applied->forgotten); !marked) {
            log::warn(TARGET, "expired snapshots not marked at the service", {{"code", marked.error().code}});
          }
        }
      }
    }
  }
  // The gate is released before completion and the drill, so an offsite copy waiting for it can
  // start.
  held.reset();
  // The offsite copy follows a run that stored something; it is held to the
  // job's limit for the time it starts, which is now.
  std::uint64_t sendLimit = 0;
  if (run.trigger != Trigger::DryRun && run.job.bandwidth.limited() && !outcome.snapshots.empty() &&
      (outcome.status == STATUS_SUCCESS || outcome.status == STATUS_WARNING)) {
    const auto limit = sendLimitAt(run.job, clock.now());
    outcome.log.push_back(sendLimitLine(limit));
    sendLimit = limit.bytesPerSecond;
  }
  {
    std::lock_guard lock(run.mutex);
    // workDone is set under run.mutex, and the signal wakes the heartbeat thread to see it and
    // exit. The join means no heartbeat follows the completion.
    run.workDone = true;
  }
  run.heartbeatSignal.signal();
  heartbeat.join();

  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(clock.now() - startedAt).count();
  auto completed = run.service.complete(run.job.id, run.runId, completionBody(outcome, seconds));
  if (!completed) {
    log::error(TARGET, "run completion failed",
               {{"job_id", run.job.id}, {"run_id", run.runId}, {"code", completed.error().code}});
  } else {
    log::info(TARGET, "run completed", {{"job_id", run.job.id}, {"run_id", run.runId}, {"status", outcome.status}});
  }
  // The drill comes after completion and still needs the service token and the password, so both
  // are dropped only afterwards.
  auto drilled = drill(run, outcome);
  run.service.forgetToken();
  if (run.repo) run.repo->password.clear();

  std::function<void(const FinishedRun&)> listener;
  {
    std::lock_guard lock(mutex_);
    // The listener is copied under the lock and called outside it, so it can call back into the
    // executor without deadlocking.
    listener = onFinished_;
  }
  if (listener) {
    listener({run.job.id, run.runId, run.trigger, std::move(outcome), completed.has_value(), std::move(drilled),
              sendLimit});
  }
}

std::optional<json> RunExecutor::drill(Run& run, const RunOutcome& outcome) {
  const auto now = state_->clock().now();
  // Drills follow only scheduled, uncancelled runs that have a repository and stored snapshots
  // with success or warning, and only when the job's metadata says a drill is due.
  if (!options_.drills || run.trigger != Trigger::Schedule || !run.repo || outcome.snapshots.empty() ||
      (outcome.status != STATUS_SUCCESS && outcome.status != STATUS_WARNING) || run.cancel.cancelled() ||
      !drillDue(run.job.metadata, now)) {
    return std::nullopt;
  }
  DrillResult total;
  for (const auto& made : outcome.snapshots) {
    auto result = runDrill(*kopia_, *run.repo, made.kopiaId, std::filesystem::temp_directory_path(),
                           options_.drillSample, &run.cancel);
    if (!result) {
      // A snapshot that cannot even be listed becomes a failure named by its source. This fails
      // the total without changing checked.
      total.failures.push_back({made.source, result.error().code, result.error().message});
      continue;
    }
    // The ids of all drilled snapshots are joined with commas; the counts are summed.
    total.snapshotId += (total.snapshotId.empty() ? "" : ",") + result->snapshotId;
    total.filesInSnapshot += result->filesInSnapshot;
    total.checked += result->checked;
    total.verified += result->verified;
    for (auto& f : result->failures) total.failures.push_back(std::move(f));
  }
  // A drill cut short by cancellation is neither recorded nor notified.
  if (run.cancel.cancelled()) return std::nullopt;
  auto record = total.toJson(now);
  // The whole metadata is sent back with only the drill record replaced, so the job's other keys
  // are kept.
  json metadata = run.job.metadata.is_object() ? run.job.metadata : json::object();
  metadata[DRILL_METADATA_KEY] = record;
  if (auto saved = run.service.updateJobMetadata(run.job.id, metadata); !saved) {
    log::warn(TARGET, "restore drill not recorded", {{"job_id", run.job.id}, {"code", saved.error().code}});
  }
  log::info(TARGET, "restore drill", {{"job_id", run.job.id},
                                      {"checked", std::to_string(total.checked)},
                                      {"verified", std::to_string(total.verified)}});
  if (!total.passed()) {
    json paths = json::array();
    // At most the first ten failure paths go into the notification; its body counts checked minus
    // verified files.
    for (std::size_t i = 0; i < total.failures.size() && i < 10; ++i) paths.push_back(total.failures[i].path);
    const json notification{
        {"kind", "restore_drill_failed"},
        {"priority", "critical"},
        {"subject", "Geri yükleme testi başarısız"},
        {"body", "Bir yedekleme görevinin geri yükleme testinde " +
                     std::to_string(total.checked - total.verified) + "/" + std::to_string(total.checked) +
                     " dosya doğrulanamadı. Yedeklerin sağlamlığını kontrol edin."},
        {"data", {{"job_id", run.job.id}, {"failures", paths}}}};
    if (auto sent = run.service.notify(notification); !sent) {
      log::warn(TARGET, "drill notification not sent", {{"job_id", run.job.id}, {"code", sent.error().code}});
    }
  }
  return record;
}

void RunExecutor::heartbeats(Run& run) {
  auto& clock = state_->clock();
  // Ticks follow a fixed schedule from the start and advance one interval after each heartbeat,
  // not after each wait.
  auto tick = clock.now() + options_.heartbeatInterval;
  const auto over = [&] {
    std::lock_guard lock(run.mutex);
    return run.workDone;
  };
  while (true) {
    if (over()) return;
    // A signal wakes the loop early only to recheck workDone; it sends nothing and keeps the same
    // tick.
    if (run.heartbeatSignal.waitUntil(tick) == base::ClockSignal::Wait::Signalled) continue;
    if (over()) return;
    json body = json::object();
    {
      std::lock_guard lock(run.mutex);
      body["bytesProcessed"] = std::to_string(run.progress.bytesDone);
      body["fileCount"] = run.progress.filesDone;
    }
    if (auto sent = run.service.heartbeat(run.job.id, run.runId, body); !sent) {
      log::warn(TARGET, "heartbeat failed", {{"job_id", run.job.id}, {"code", sent.error().code}});
    }
    tick += options_.heartbeatInterval;
  }
}

void RunExecutor::reapFinished() {
  // Finished runs are moved out under the lock and joined outside it.
  std::list<std::unique_ptr<Run>> done;
  {
    std::lock_guard lock(mutex_);
    for (auto it = runs_.begin(); it != runs_.end();) {
      if ((*it)->finished.load()) {
        done.push_back(std::move(*it));
        it = runs_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& run : done) run->thread.join();
}

void RunExecutor::cancelAll() {
  {
    std::lock_guard lock(mutex_);
    // Bumping the generation catches a run whose start is past its checks but not yet in runs_;
    // start then cancels it itself.
    ++generation_;
    for (auto& run : runs_) run->cancel.cancel();
  }
  // Each run completes "cancelled" with its own copy of the credentials.
  std::unique_lock lock(mutex_);
  // Waits until every run in runs_ has finished; each run's thread notifies idle_ when it ends.
  idle_.wait(lock, [&] {
    for (const auto& run : runs_) {
      if (!run->finished.load()) return false;
    }
    return true;
  });
  lock.unlock();
  reapFinished();
}

void RunExecutor::stop() {
  {
    std::lock_guard lock(mutex_);
    // stopped_ is set first, so start refuses new runs before the existing ones are cancelled.
    stopped_ = true;
  }
  cancelAll();
}

bool RunExecutor::waitIdle(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  // busy_ also holds jobs still inside start, so idle means no run is being started or executed.
  // Returns false when the limit passes first.
  const bool idle = idle_.wait_for(lock, limit, [&] { return busy_.empty(); });
  lock.unlock();
  reapFinished();
  return idle;
}

std::function<void(const scheduler::SchedulerEvent&)> firingHandler(std::shared_ptr<RunExecutor> executor) {
  // The handler keeps the executor alive; a scheduled run that cannot start is only logged.
  return [executor = std::move(executor)](const scheduler::SchedulerEvent& event) {
    if (auto run = executor->start(event.jobId, Trigger::Schedule); !run) {
      log::warn(TARGET, "scheduled run not started",
                {{"job_id", event.jobId}, {"code", run.error().code}, {"error", run.error().message}});
    }
  };
}

}  // namespace zelvora::runs
