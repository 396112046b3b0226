// SchedulerState: the core's one scheduler state, shared (by shared_ptr)
// between the four scheduler commands, the cron firings and the run reporter.
//
// Parts, each behind a mutex of its own; no method holds two of them, so
// there is no lock order to keep:
//   - scheduler slot: the running CronScheduler, or none;
//   - job registry: job id -> the job as last loaded from the service;
//   - credentials: the service base URL and access token of the last sync;
//   - event sender: the sending end of the event channel (needs no lock).
// Nothing here is persisted.
//
// Thread safety: every method may be called from any thread.
#pragma once

#include "base/clock.h"
#include "base/secret_bytes.h"
#include "core/scheduler/cron_scheduler.h"
#include "core/scheduler/event_channel.h"
#include "core/scheduler/job_records.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zelvora::scheduler {

// Base URL without "/v1" and without trailing "/", and the bearer token. The
// token stays in locked memory and is never logged.
struct ApiCredentials {
  std::string baseUrl;
  base::SecretBytes accessToken;

  [[nodiscard]] ApiCredentials clone() const { return {baseUrl, accessToken.clone()}; }
};

class SchedulerState {
 public:
  SchedulerState(EventSender sender, std::shared_ptr<base::Clock> clock);
  SchedulerState(const SchedulerState&) = delete;
  SchedulerState& operator=(const SchedulerState&) = delete;
  ~SchedulerState();

  [[nodiscard]] base::Clock& clock() const { return *clock_; }
  [[nodiscard]] const std::shared_ptr<base::Clock>& sharedClock() const { return clock_; }
  [[nodiscard]] const EventSender& sender() const { return sender_; }

  // Scheduler slot.
  // Puts `scheduler` in the slot and hands back what it held before.
  std::unique_ptr<CronScheduler> replaceScheduler(std::unique_ptr<CronScheduler> scheduler);
  std::unique_ptr<CronScheduler> takeScheduler();
  [[nodiscard]] bool running() const;
  // Runs `action` with the slot locked; the scheduler is null when the slot is
  // empty. The slot stays locked while an entry is added.
  template <typename Action>
  auto withScheduler(Action&& action) {
    std::lock_guard lock(slotMutex_);
    return std::forward<Action>(action)(slot_.get());
  }

  // Job registry.
  void storeJob(ApiBackupJob job);
  // Removes every entry whose id is not in `keep`; returns the removed ids.
  std::vector<std::string> removeJobsNotIn(const std::vector<std::string>& keep);
  [[nodiscard]] std::vector<std::string> jobIds() const;
  [[nodiscard]] std::optional<ApiBackupJob> job(const std::string& id) const;

  // Credentials.
  void setCredentials(ApiCredentials credentials);
  // Drops the credentials (the session that gave them ended); the token's
  // bytes are zeroed.
  void clearCredentials();
  // A copy of the current credentials, or none before the first sync.
  [[nodiscard]] std::optional<ApiCredentials> credentials() const;

 private:
  EventSender sender_;
  std::shared_ptr<base::Clock> clock_;

  mutable std::mutex slotMutex_;
  std::unique_ptr<CronScheduler> slot_;

  mutable std::mutex registryMutex_;
  std::map<std::string, ApiBackupJob> registry_;

  mutable std::mutex credentialsMutex_;
  std::optional<ApiCredentials> credentials_;
};

}  // namespace zelvora::scheduler
