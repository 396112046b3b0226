// ScheduleKeeper: keeps the scheduler in step with the session and the vault.
//
//   - refresh(): once someone is signed in and the vault is unlocked with a
//     repository, the scheduler is started (when it was not running) and
//     synced with the session's service and token; asked again after every
//     job change and on a new token, it syncs again. When the conditions no
//     longer hold, the scheduler is stopped. The work happens on the
//     keeper's own thread, so callers (subscribers, commands) never wait for
//     the service.
//   - vaultLocked(): the scheduler stops at once; runs in progress finish
//     with the password they took.
//   - sessionEnded() (sign-out, another account): runs in progress are
//     stopped and complete "cancelled", then the scheduler stops and forgets
//     its jobs and its credentials, at once.
//
// Missed firings: after the sync that follows a start, each scheduled job is
// checked once for a firing missed while the scheduler was not running (the
// program was closed or the vault locked), from its last run and its cron in
// its zone, and handled by its missedPolicy: "run_on_startup" starts one
// catch-up run, "notify" leaves a notification at the service, "wait_next"
// does nothing. A job is checked once per start, so a machine waking from
// sleep (the scheduler kept running) never catches up twice.
//
// Thread safety: every method may be called from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "base/secret_bytes.h"
#include "core/runs/run_executor.h"
#include "core/scheduler/scheduler_state.h"

namespace zelvora::runs {

struct KeeperHooks {
  // The session's token in its holder; null (or empty) when signed out.
  std::function<std::shared_ptr<const base::SecretBytes>()> accessToken;
  // The vault is unlocked and the account's repository is on this device.
  std::function<bool()> vaultReady;
  // The service's address without "/v1".
  std::function<std::string()> baseUrl;
};

class ScheduleKeeper {
 public:
  ScheduleKeeper(std::shared_ptr<scheduler::SchedulerState> state, std::shared_ptr<RunExecutor> executor,
                 KeeperHooks hooks);
  ~ScheduleKeeper();
  ScheduleKeeper(const ScheduleKeeper&) = delete;
  ScheduleKeeper& operator=(const ScheduleKeeper&) = delete;

  void refresh();
  void vaultLocked();
  void sessionEnded();
  // Waits until no refresh is pending or under way; false when `limit` passed.
  bool waitSettled(std::chrono::milliseconds limit);

 private:
  void loop();
  void settle(std::uint64_t generation);
  void catchUp();

  std::shared_ptr<scheduler::SchedulerState> state_;
  std::shared_ptr<RunExecutor> executor_;
  KeeperHooks hooks_;

  std::mutex mutex_;
  std::condition_variable changed_;
  bool pending_ = false;
  bool working_ = false;
  bool stopping_ = false;
  std::uint64_t generation_ = 0;  // counts stops; a sync that spans one is undone
  std::set<std::string> checked_;  // jobs checked for a missed firing since the last start
  std::thread thread_;
};

}  // namespace zelvora::runs
