// OffsiteSyncer: copies the account's repository to its offsite target after
// every run that stored something (a scheduled run or "run now" that ended
// "success" or "warning" with snapshots), and when the settings ask. Copies
// run one at a time on the syncer's own thread and never beside a run: each
// takes the repository gate alone, so it waits for the runs in progress and
// runs that start meanwhile wait for it. Requests that arrive while a copy
// goes on are gathered into one more copy after it.
//
// A copy after a run sends no faster than that run's job allows
// (FinishedRun::sendLimitBytesPerSec); a copy gathered for several runs is
// held to the strictest of their limits, and one the settings ask for alone
// has none.
//
// A copy never touches the run that asked for it: the run has completed at
// the service before the copy starts, whatever the copy's outcome. Every
// outcome, failures included (vault locked, secret unreadable, the engine's
// refusal), is recorded in the store (offsite_store.h) for the settings and
// the dashboard, and logged without any secret. The secret key is opened
// from its sealed form only for the copy and dropped right after it.
//
// Thread safety: every method may be called from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "base/cancel_token.h"
#include "base/clock.h"
#include "base/error.h"
#include "core/kopia/executor.h"
#include "core/offsite/offsite_engine.h"
#include "core/offsite/offsite_store.h"
#include "core/runs/repository_gate.h"
#include "core/runs/run_executor.h"

namespace zelvora::offsite {

inline constexpr const char* OFFSITE_NOT_CONFIGURED = "OFFSITE_NOT_CONFIGURED";
inline constexpr const char* OFFSITE_STOPPED = "OFFSITE_STOPPED";

struct SyncerHooks {
  // The signed-in account, or none.
  std::function<std::optional<std::string>()> accountId;
  // The account's repository (configuration file and a copy of its password);
  // none while the vault is locked.
  runs::RepoAccessor repo;
  // Opens a sealed secret with the vault's master key; OFFSITE_VAULT_LOCKED
  // while locked.
  std::function<base::Result<base::SecretBytes>(std::string_view sealedB64)> openSecret;
  // A copy began or ended (the page reads the status again). Called on the
  // syncer's thread.
  std::function<void()> changed;
};

class OffsiteSyncer {
 public:
  OffsiteSyncer(std::shared_ptr<const kopia::KopiaExecutor> kopia, std::shared_ptr<runs::RepositoryGate> gate,
                std::shared_ptr<base::Clock> clock, SyncerHooks hooks);
  ~OffsiteSyncer();  // stop()
  OffsiteSyncer(const OffsiteSyncer&) = delete;
  OffsiteSyncer& operator=(const OffsiteSyncer&) = delete;

  // The run executor's listener: asks for a copy after a run that stored
  // something. Returns at once.
  void afterRun(const runs::FinishedRun& run);
  // A copy now, for the settings' button: OFFSITE_NOT_CONFIGURED without a
  // target, OFFSITE_STOPPED when closing. Returns at once. `sendLimit`:
  // bytes a second the copy may send (0: no limit of this request's own).
  base::Result<void> request(const std::string& trigger = "settings", std::uint64_t sendLimit = 0);

  [[nodiscard]] bool syncing() const;
  // Waits until no copy runs or waits; false when `limit` passed first.
  bool waitIdle(std::chrono::milliseconds limit);
  // Stops a copy in progress (the engine's copy is safe to stop anywhere; the
  // last record stays as it was) and refuses later requests. Idempotent.
  void stop();

 private:
  void loop();
  void copyOnce(const std::string& trigger, std::uint64_t sendLimit);
  void record(const std::string& accountId, const std::string& trigger,
              const base::Result<CopySummary>& outcome, std::chrono::steady_clock::duration took);

  std::shared_ptr<const kopia::KopiaExecutor> kopia_;
  std::shared_ptr<runs::RepositoryGate> gate_;
  std::shared_ptr<base::Clock> clock_;
  SyncerHooks hooks_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<std::string> pending_;  // the trigger of the copy asked for
  std::uint64_t pendingLimit_ = 0;      // its send limit, bytes a second (0: none)
  bool active_ = false;
  bool stopped_ = false;
  base::CancelToken cancel_;
  std::thread worker_;
};

}  // namespace zelvora::offsite
