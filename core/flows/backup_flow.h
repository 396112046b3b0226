// BackupFlow: the manual backup of one folder, as a state machine the page
// drives with commands and draws from pushed state.
//
// start() checks the request (an existing absolute folder, identifiers in the
// service's form, a year within 1900..2200, an unlocked vault with a
// repository, a signed-in session), then backs the folder up with the engine
// on the flow's own worker thread, so the command returns at once and the
// page follows the pushed progress. The three tags become snapshot tags. A
// snapshot that was made is registered at the service (sizes, file count,
// manifest hash, year, identifiers); a refused registration keeps the
// snapshot and can be retried. Items the engine had to leave out make the
// outcome a warning that names them. cancel() stops the engine before it
// records a snapshot.
//
// The repository password is copied out of the vault for the run and never
// reaches the page; the page sees the state only.
//
// Thread safety: commands may arrive on any thread; the run's progress is
// pushed from the worker thread. Destruction cancels a run and waits for it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "base/cancel_token.h"
#include "base/clock.h"
#include "core/flows/backup_state.h"
#include "core/flows/flow_core.h"
#include "core/flows/flow_services.h"
#include "core/kopia/executor.h"
#include "core/vault/repo_state.h"

namespace zelvora::flows {

inline constexpr const char* TAG_MUSAVIR_ID = "musavir_id";
inline constexpr const char* TAG_MUKELLEF_ID = "mukellef_id";
inline constexpr const char* TAG_DOCUMENT_YEAR = "document_year";

struct BackupRequest {
  std::string source;      // absolute folder
  std::string musavirId;   // "" or a prefixed identifier
  std::string mukellefId;  // "" or a prefixed identifier
  std::optional<std::int64_t> documentYear;
};

class BackupFlow {
 public:
  // `snapshotMade` runs on the worker thread, without the flow's lock, once
  // per snapshot the engine recorded (whatever the service then says about
  // its registration): the offsite copy follows a manual backup from there.
  BackupFlow(FlowServices services, vault::RepoState& vault, std::shared_ptr<const kopia::KopiaExecutor> executor,
             base::Clock& clock, StateSink sink = {}, std::function<void()> snapshotMade = {});
  ~BackupFlow();
  BackupFlow(const BackupFlow&) = delete;
  BackupFlow& operator=(const BackupFlow&) = delete;

  // The view is shown: a run in progress (or being registered) is shown as
  // it stands; anything finished is cleared.
  FlowResult<BackupState> enter();
  // Starts a backup; a request that fails its checks leaves the flow idle
  // with the reason in `error`. FLOW_BUSY while a run goes on.
  FlowResult<BackupState> start(BackupRequest request);
  // Asks a running backup to stop; the state says "cancelling" until the
  // engine has stopped and then "cancelled".
  FlowResult<BackupState> cancel();
  // Registers again a snapshot whose registration the service refused.
  FlowResult<BackupState> retryRegistration();
  [[nodiscard]] FlowReply<BackupState> state();

 private:
  using Lock = FlowCore<BackupState>::Lock;
  void run(BackupRequest request, std::string configFile, base::SecretBytes password, std::string providerPath);
  void registerSnapshot(Lock& lock);
  void joinWorker();

  FlowServices services_;
  vault::RepoState& vault_;
  std::shared_ptr<const kopia::KopiaExecutor> executor_;
  base::Clock& clock_;
  FlowCore<BackupState> core_;
  const std::function<void()> snapshotMade_;
  // Guarded by the core's lock.
  std::unique_ptr<base::CancelToken> cancel_;
  std::optional<nlohmann::json> pendingRecord_;  // the registration body, until the service took it
  std::thread worker_;
  std::mutex workerMutex_;  // start/destruction of the worker thread
};

}  // namespace zelvora::flows
