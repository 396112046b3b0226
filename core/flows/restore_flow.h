// RestoreFlow: a snapshot written back into a folder the user chose, as a
// state machine the page drives with commands and draws from pushed state.
//
// The engine restores into a staging folder inside the target (so nothing in
// the target is touched while bytes are written), every restored file is
// then read back and checked against the snapshot's content hashes, and only
// then are the files moved into place. When a restored entry's place is
// already taken the flow stops and asks: overwrite, keep both (the restored
// copy gets a new name) or skip; nothing is ever overwritten without that
// answer. Cancelling while the engine runs, while it verifies or at the
// question removes the staging folder: the target is left as it was.
//
// The repository password is copied out of the vault for the run and never
// reaches the page.
//
// Thread safety: commands may arrive on any thread; the engine runs on the
// flow's own worker thread, which pushes progress. Destruction cancels a run,
// waits for it and removes a staging folder left waiting for an answer.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/cancel_token.h"
#include "base/clock.h"
#include "core/flows/flow_core.h"
#include "core/flows/flow_services.h"
#include "core/flows/restore_state.h"
#include "core/kopia/executor.h"
#include "core/kopia/restore_staging.h"
#include "core/vault/repo_state.h"

namespace zelvora::flows {

class RestoreFlow {
 public:
  // `flowName` names the flow in the pushed state ({"flow": …}); a second
  // restore flow beside the restore view's (the snapshot browser's) has its own.
  RestoreFlow(vault::RepoState& vault, std::shared_ptr<const kopia::KopiaExecutor> executor, base::Clock& clock,
              StateSink sink = {}, std::string flowName = "restore");
  ~RestoreFlow();
  RestoreFlow(const RestoreFlow&) = delete;
  RestoreFlow& operator=(const RestoreFlow&) = delete;

  // The view is shown: a restore under way, or waiting for the conflict
  // answer, is shown as it stands; anything finished is cleared.
  FlowResult<RestoreState> enter();
  // Starts restoring `snapshotId` (kopia's id) into `targetDir` (absolute;
  // created when missing). A request that fails its checks leaves the flow
  // idle with the reason in `error`. FLOW_BUSY while a restore is under way.
  FlowResult<RestoreState> start(std::string snapshotId, std::string targetDir);
  // Like start, for parts of the snapshot (paths below its root, as the
  // engine lists them): each goes into `targetDir` under its own name, is
  // verified the same way and placed with the same question. Paths that are
  // not inside a snapshot, or two with the same name, leave the flow idle with
  // the reason in `error`.
  FlowResult<RestoreState> startPaths(std::string snapshotId, std::vector<std::string> paths, std::string targetDir);
  // The answer to the conflict question: places the files (FLOW_WRONG_STEP
  // when no question is open).
  FlowResult<RestoreState> resolve(kopia::ConflictChoice choice);
  // Stops the engine, or drops the restored files waiting for an answer.
  FlowResult<RestoreState> cancel();
  [[nodiscard]] FlowReply<RestoreState> state();

 private:
  using Lock = FlowCore<RestoreState>::Lock;
  FlowResult<RestoreState> begin(std::string snapshotId, std::vector<std::string> paths, std::string targetDir);
  void run(std::filesystem::path staging, std::string configFile, base::SecretBytes password);
  // Ends the run in failed with a catalogue key and the failure's code.
  void failRun(Lock& lock, const char* key, std::string code, std::string detail);
  void place(Lock& lock, kopia::ConflictChoice choice);
  void joinWorker();

  vault::RepoState& vault_;
  std::shared_ptr<const kopia::KopiaExecutor> executor_;
  base::Clock& clock_;
  FlowCore<RestoreState> core_;
  // Guarded by the core's lock.
  std::unique_ptr<base::CancelToken> cancel_;
  std::optional<std::filesystem::path> staging_;  // restored and verified, waiting for placement
  std::uint64_t checkedFiles_ = 0;
  std::uint64_t verifiedFiles_ = 0;
  std::thread worker_;
  std::mutex workerMutex_;
};

}  // namespace zelvora::flows
