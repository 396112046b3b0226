/*
 * Runs one background thread that, each time refresh() raises a pending flag, brings the scheduler
 * in line with the session: without a token and a ready vault it stops the scheduler, otherwise it
 * starts it when needed, syncs the jobs from the service and checks each eligible job once for a
 * missed firing. vaultLocked() and sessionEnded() act at once on the caller's thread and bump a
 * generation counter under the same mutex, so a sync that overlaps them is undone and jobs are
 * checked again after the next start. waitSettled() blocks until the thread has nothing pending or
 * under way.
 */
#include "core/runs/schedule_keeper.h"

#include <date/date.h>

#include "core/log/log.h"
#include "core/runs/missed_runs.h"
#include "core/runs/run_service.h"
#include "core/scheduler/commands.h"

namespace zelvora::runs {
namespace {

namespace log = zelvora::log;
using nlohmann::json;
constexpr auto TARGET = log::TARGET_SCHEDULER;
// Bound on each missed-firing notification call made through RunService.
constexpr std::chrono::seconds NOTIFY_TIMEOUT{15};

// Whole-second UTC time, such as 19:00:00 with a trailing "Z", for logs and notification data.
std::string isoSeconds(std::chrono::sys_seconds at) { return date::format("%FT%TZ", at); }

}  // namespace

ScheduleKeeper::ScheduleKeeper(std::shared_ptr<scheduler::SchedulerState> state, std::shared_ptr<RunExecutor> executor,
                               KeeperHooks hooks)
    : state_(std::move(state)), executor_(std::move(executor)), hooks_(std::move(hooks)) {
  // Started in the body, after every member the loop reads has been built.
  thread_ = std::thread([this] { loop(); });
}

// stopping_ is only seen between rounds, so join() waits for a sync in progress to finish before
// the keeper is gone.
ScheduleKeeper::~ScheduleKeeper() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

// pending_ is a flag, not a count: several calls before the thread wakes make one round.
void ScheduleKeeper::refresh() {
  {
    std::lock_guard lock(mutex_);
    pending_ = true;
  }
  changed_.notify_all();
}

// The new generation makes a sync now running on the keeper's thread discard what it stored;
// clearing checked_ lets the next start look for missed firings again.
void ScheduleKeeper::vaultLocked() {
  {
    std::lock_guard lock(mutex_);
    ++generation_;
    checked_.clear();
  }
  scheduler::schedulerStop(*state_, json::object());
}

// Runs are cancelled before the scheduler forgets its jobs and credentials.
void ScheduleKeeper::sessionEnded() {
  {
    std::lock_guard lock(mutex_);
    ++generation_;
    checked_.clear();
  }
  if (executor_) executor_->cancelAll();
  scheduler::schedulerForget(*state_);
}

// Returns true at once when nothing is pending and no round is running.
bool ScheduleKeeper::waitSettled(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return !pending_ && !working_; });
}

void ScheduleKeeper::loop() {
  std::unique_lock lock(mutex_);
  while (true) {
    // stopping_ wins over a pending round.
    changed_.wait(lock, [&] { return pending_ || stopping_; });
    if (stopping_) return;
    pending_ = false;
    working_ = true;
    // Captured under the lock so settle() can tell whether a stop happened while it worked
    // unlocked.
    const auto generation = generation_;
    // Unlocked during settle() so refresh(), vaultLocked() and sessionEnded() never wait for the
    // network.
    lock.unlock();
    settle(generation);
    lock.lock();
    // Wakes waitSettled(); if refresh() was called during the round, pending_ is set again and the
    // loop runs once more.
    working_ = false;
    changed_.notify_all();
  }
}

void ScheduleKeeper::settle(std::uint64_t generation) {
  const auto token = hooks_.accessToken ? hooks_.accessToken() : nullptr;
  // Missing hooks count as not ready, as do a null or empty token.
  const bool ready = token && !token->empty() && hooks_.vaultReady && hooks_.vaultReady();
  if (!ready) {
    if (state_->running()) scheduler::schedulerStop(*state_, json::object());
    return;
  }
  if (!state_->running()) {
    // A failed start ends the round; only a later refresh() tries again.
    if (auto started = scheduler::schedulerStart(*state_, json::object()); !started) {
      log::error(TARGET, "scheduler start failed", {{"error", started.error().message}});
      return;
    }
  }
  // Without a baseUrl hook the sync gets an empty address; the token is cloned for it.
  auto synced = scheduler::syncFromApi(*state_, hooks_.baseUrl ? hooks_.baseUrl() : std::string(), token->clone());
  bool overtaken = false;
  {
    std::lock_guard lock(mutex_);
    // The session ended or the vault locked while the sync ran: what the
    // sync stored must not outlive it. Look again, with what holds now.
    overtaken = generation_ != generation;
    // Setting pending_ makes the loop run another round with the state that holds now.
    if (overtaken) pending_ = true;
  }
  if (overtaken) {
    scheduler::schedulerForget(*state_);
    return;
  }
  if (!synced) {
    log::warn(TARGET, "scheduler sync failed", {{"code", synced.error().code}, {"error", synced.error().message}});
    return;
  }
  log::info(TARGET, "scheduler synced", {{"jobs", synced->dump()}});
  // Missed firings are checked only after a successful sync, so the jobs and their last runs are
  // the service's current ones.
  catchUp();
}

void ScheduleKeeper::catchUp() {
  // One "now" for every job in this pass.
  const auto now = state_->clock().now();
  for (const auto& id : state_->jobIds()) {
    const auto job = state_->job(id);
    if (!job || !job->eligible()) continue;
    {
      std::lock_guard lock(mutex_);
      // The job is marked before it is looked at, so even a job with nothing missed, a run that
      // fails to start or a notification that fails is not checked again until the set is cleared
      // by a lock or sign-out.
      if (!checked_.insert(id).second) continue;
    }
    const auto missed = firstMissedFiring(*job, now);
    if (!missed) continue;
    log::info(TARGET, "missed firing found",
              {{"job_id", id}, {"missed_at", isoSeconds(*missed)}, {"policy", job->missedPolicy}});
    if (job->missedPolicy == scheduler::MISSED_RUN_ON_STARTUP) {
      if (!executor_) continue;
      // The catch-up run is started like a scheduled firing; a refusal is only logged.
      if (auto run = executor_->start(id, Trigger::Schedule); !run) {
        log::warn(TARGET, "catch-up run not started", {{"job_id", id}, {"code", run.error().code}});
      }
    } else if (job->missedPolicy == scheduler::MISSED_NOTIFY) {
      // Without stored credentials no notification is sent for this job.
      auto credentials = state_->credentials();
      if (!credentials) continue;
      RunService service(std::move(*credentials), NOTIFY_TIMEOUT);
      const json notification{
          {"kind", "backup_missed"},
          {"priority", "warn"},
          {"subject", "Kaçırılan yedekleme"},
          {"body", "Bir yedekleme görevi program kapalıyken zamanında çalışamadı; bir sonraki zamanında çalışacak."},
          {"data", {{"job_id", id}, {"missed_at", isoSeconds(*missed)}}}};
      if (auto sent = service.notify(notification); !sent) {
        log::warn(TARGET, "missed-firing notification not sent", {{"job_id", id}, {"code", sent.error().code}});
      }
    }
  }
}

}  // namespace zelvora::runs
