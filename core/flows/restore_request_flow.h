// RestoreRequestFlow: after the accountant accepts a restore request, the
// snapshot it names is restored into a folder of this machine and the request
// is reported completed at the service.
//
// The restore itself is a RestoreFlow (staging folder, read-back check of
// every file, nothing in the target replaced); this flow adds what a request
// needs around it: the repository must be unlocked, the page asks for the
// folder (a cancelled dialog leaves the request accepted), the banner follows
// the engine's stage and percentage, and a verified restore is reported with
// `target_dir` and `duration_ms`. A failed report is logged with the request's
// identifier only, never the folder; the banner still shows the restore done.
// Entries whose place in the chosen folder is taken are kept beside them
// under new names (nothing is lost and nobody is there to ask).
//
// One banner: a second acceptance while a restore runs takes the banner over;
// the earlier restore still runs to its end and still reports completion.
// Closing the banner hides a running restore's progress without stopping it;
// its end shows again.
//
// Thread safety: commands may arrive on any thread; each restore has a worker
// thread of its own, which pushes progress and makes the completion call.
// Destruction cancels running restores and waits for them.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "base/clock.h"
#include "core/flows/flow_core.h"
#include "core/flows/flow_services.h"
#include "core/flows/restore_flow.h"
#include "core/flows/restore_request_state.h"
#include "core/kopia/executor.h"
#include "core/vault/repo_state.h"

namespace zelvora::flows {

// POST /restore-requests/{id}/complete with the body; the updated record.
using CompleteRequestCall = std::function<ApiResult<nlohmann::json>(const std::string& id, const nlohmann::json& body)>;

class RestoreRequestFlow {
 public:
  // `onReported` runs after the service took a completion report (the
  // request lists are stale then).
  RestoreRequestFlow(vault::RepoState& vault, std::shared_ptr<const kopia::KopiaExecutor> executor,
                     base::Clock& clock, CompleteRequestCall complete, std::function<void()> onReported = {},
                     StateSink sink = {});
  ~RestoreRequestFlow();
  RestoreRequestFlow(const RestoreRequestFlow&) = delete;
  RestoreRequestFlow& operator=(const RestoreRequestFlow&) = delete;

  // The view is shown: a running restore stays in the banner; anything else
  // is cleared.
  FlowResult<RestoreRequestState> enter();
  // The service accepted `record` (a restore request record): starting, or
  // failed when the repository is locked.
  FlowResult<RestoreRequestState> accepted(const nlohmann::json& record);
  // The folder dialog's answer for the request being started: none when the
  // user cancelled. FLOW_WRONG_STEP when that request is not starting.
  FlowResult<RestoreRequestState> folder(const std::string& requestId, std::optional<std::string> targetDir);
  // Closes the banner; a running restore goes on.
  FlowResult<RestoreRequestState> dismiss();
  [[nodiscard]] FlowReply<RestoreRequestState> state();

 private:
  using Lock = FlowCore<RestoreRequestState>::Lock;
  struct Run;
  void follow(Run& run, const nlohmann::json& event);
  void finish(Run& run);
  void failBanner(Lock& lock, Run& run, ErrorRef error);
  void reapFinished();

  vault::RepoState& vault_;
  std::shared_ptr<const kopia::KopiaExecutor> executor_;
  base::Clock& clock_;
  CompleteRequestCall complete_;
  std::function<void()> onReported_;
  FlowCore<RestoreRequestState> core_;
  // Guarded by the core's lock.
  std::uint64_t generation_ = 0;   // of the latest acceptance
  std::uint64_t bannerRun_ = 0;    // the acceptance the banner follows; 0 for none
  bool dismissed_ = false;         // the banner was closed while its restore runs

  std::mutex runsMutex_;
  std::list<std::unique_ptr<Run>> runs_;
};

}  // namespace zelvora::flows
