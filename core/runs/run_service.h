// RunService: the service calls of one run, made with the credentials the
// scheduler was given (base URL without "/v1", the session's token in its
// holder): the job record, the run's creation, heartbeats and completion,
// and the registration of the snapshots the run made.
//
//   GET  /v1/backup-jobs/:id
//   POST /v1/backup-jobs/:id/run                    {"triggeredBy"}
//   POST /v1/backup-jobs/:id/runs/:runId/heartbeat  {bytesProcessed?, fileCount?}
//   POST /v1/backup-jobs/:id/runs/:runId/complete   the completion body
//   POST /v1/snapshots                              a snapshot record
//   POST /v1/snapshots/expire                       {"kopia_snapshot_ids"}
//   POST /v1/notifications                          {kind, priority, subject, body, data}
//   PATCH /v1/backup-jobs/:id                       {"metadata"}
//
// Failures are base::Error: kind Service with the service's code for an
// HTTP error status, Network when the exchange did not complete (or was
// cancelled), Local for a reply that is not JSON.
//
// Thread safety: a RunService is used by one run; its cancel token may be
// triggered from any thread.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "core/api/http_client.h"
#include "core/scheduler/scheduler_state.h"

namespace zelvora::runs {

class RunService {
 public:
  RunService(scheduler::ApiCredentials credentials, std::chrono::milliseconds timeout)
      : credentials_(std::move(credentials)), timeout_(timeout) {}

  base::Result<nlohmann::json> job(std::string_view jobId) const;
  // The new run record (its "id" is the run's id).
  base::Result<nlohmann::json> createRun(std::string_view jobId, std::string_view triggeredBy) const;
  base::Result<nlohmann::json> heartbeat(std::string_view jobId, std::string_view runId,
                                         const nlohmann::json& body) const;
  base::Result<nlohmann::json> complete(std::string_view jobId, std::string_view runId,
                                        const nlohmann::json& body) const;
  // The service's record of the snapshot (its "id" goes in the completion).
  base::Result<nlohmann::json> registerSnapshot(const nlohmann::json& body) const;
  // Marks the account's records of these kopia snapshots as expired (the
  // retention forgot them).
  base::Result<nlohmann::json> expireSnapshots(const std::vector<std::string>& kopiaIds) const;
  // Replaces the job's free data (the caller merges what it keeps).
  base::Result<nlohmann::json> updateJobMetadata(std::string_view jobId, const nlohmann::json& metadata) const;
  // An in-app notification for the account (a missed firing, a failed drill).
  base::Result<nlohmann::json> notify(const nlohmann::json& notification) const;

  // Abandons requests in flight and every later one (the program stops).
  void cancel() { cancel_.cancel(); }
  // Zeroes the token: nothing more is sent for this run.
  void forgetToken() { credentials_.accessToken.clear(); }

 private:
  base::Result<nlohmann::json> call(std::string method, const std::string& path,
                                    std::optional<nlohmann::json> body) const;

  scheduler::ApiCredentials credentials_;
  std::chrono::milliseconds timeout_;
  api::CancelToken cancel_;
};

}  // namespace zelvora::runs
