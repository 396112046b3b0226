/*
 * Runs the scheduler commands against a shared SchedulerState, which holds two separate things: a
 * registry of jobs and an optional CronScheduler. Start and stop swap the scheduler in and out.
 * Status reads the registry. The sync fetches the account's enabled jobs over HTTP, prunes the
 * registry to that list, and gives each eligible job a cron entry whose firing sends a
 * SchedulerEvent on the state's channel. The registry outlives a stop or a restart, but a new
 * scheduler starts empty, so no job fires until a sync follows start.
 */
#include "core/scheduler/commands.h"

#include "core/api/http_client.h"
#include "core/log/log.h"

#include <date/tz.h>

#include <cstdint>

namespace zelvora::scheduler {
namespace {

using nlohmann::json;
namespace log = zelvora::log;

// Every error these commands build is local, with a stable upper-case code and the page's message.
base::Error fail(std::string code, std::string message) {
  return base::Error::local(std::move(code), std::move(message));
}

// Missing and null keys give the same message; for example {"apiBaseUrl":5} fails with "expected a
// string", and a non-object argument fails before any key is looked at.
std::expected<std::string, base::Error> stringArgument(const json& args, const char* name) {
  const auto invalid = [&](const std::string& why) {
    return std::unexpected(fail("INVALID_ARGUMENTS", std::string("invalid args `") + name +
                                                         "` for command `scheduler_sync_from_api`: " +
                                                         why));
  };
  if (!args.is_object()) return invalid("arguments must be an object");
  const auto it = args.find(name);
  if (it == args.end() || it->is_null()) return invalid(std::string("missing required key ") + name);
  if (!it->is_string()) return invalid("expected a string");
  return it->get<std::string>();
}

// The zone a job's firings follow; an unknown name falls back to the default
// zone (and, should the system lack even that, to UTC) with a warning.
const date::time_zone* zoneForJob(const ApiBackupJob& job) {
  if (const auto* zone = base::findZone(job.schedule.timezone)) return zone;
  log::warn(log::TARGET_SCHEDULER, "unknown time zone, using default",
            {{"job_id", job.id}, {"timezone", job.schedule.timezone},
             {"default", DEFAULT_TIMEZONE}});
  // Returns whatever findZone gives for the default.
  return base::findZone(DEFAULT_TIMEZONE);
}

CronScheduler::Callback firingFor(const SchedulerState& state, const ApiBackupJob& job) {
  // The sender and the event are captured by value, so the callback neither refers to the state
  // nor to the job, which is moved into the registry after add.
  return [sender = state.sender(), event = SchedulerEvent{job.id, job.name}] {
    if (auto sent = sender.send(event); !sent) {
      log::error(log::TARGET_SCHEDULER, "scheduler event send failed", {{"error", sent.error()}});
    }
  };
}

void dropCronEntry(SchedulerState& state, const std::string& jobId) {
  // Without a scheduler there is no entry to drop, so this does nothing.
  state.withScheduler([&](CronScheduler* scheduler) {
    if (scheduler != nullptr) scheduler->remove(jobId);
  });
}

}  // namespace

std::string_view httpReasonPhrase(long status) {
  switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 425: return "Too Early";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    // Codes without an entry, such as 418, give "", and the sync's message then reads "API HTTP
    // 418: body".
    default: return "";
  }
}

CommandResult schedulerStart(SchedulerState& state, const json& /*args*/) {
  // The new scheduler is started before the swap, so a failed start leaves any previous scheduler
  // running untouched.
  auto scheduler = std::make_unique<CronScheduler>(state.sharedClock());
  if (auto started = scheduler->start(); !started) {
    return std::unexpected(fail("SCHEDULER_START_FAILED",
                                "Scheduler başlatma hatası: " + started.error()));
  }
  // A replaced scheduler is shut down, so its entries cannot keep firing
  // beside the new one's.
  if (auto previous = state.replaceScheduler(std::move(scheduler))) previous->shutdown();
  log::info(log::TARGET_SCHEDULER, "backup-jobs scheduler started");
  // Registered jobs stay in the registry, but the new scheduler has no entries until the next
  // sync.
  return json(nullptr);
}

CommandResult schedulerStop(SchedulerState& state, const json& /*args*/) {
  // With no scheduler, stop returns null and logs nothing.
  if (auto scheduler = state.takeScheduler()) {
    scheduler->shutdown();
    log::info(log::TARGET_SCHEDULER, "backup-jobs scheduler stopped");
  }
  return json(nullptr);
}

CommandResult schedulerStatus(SchedulerState& state, const json& /*args*/) {
  const bool running = state.running();
  const auto ids = state.jobIds();
  return json{{"running", running}, {"job_count", ids.size()}, {"job_ids", ids}};
}

CommandResult schedulerSyncFromApi(SchedulerState& state, const json& args) {
  auto baseUrl = stringArgument(args, "apiBaseUrl");
  if (!baseUrl) return std::unexpected(baseUrl.error());
  auto token = stringArgument(args, "accessToken");
  if (!token) return std::unexpected(token.error());
  // The token moves into a SecretBytes holder, and the plain string is wiped before the sync.
  auto held = base::SecretBytes::fromText(*token);
  base::wipe(*token);
  return syncFromApi(state, std::move(*baseUrl), std::move(held));
}

void schedulerForget(SchedulerState& state) {
  if (auto scheduler = state.takeScheduler()) {
    scheduler->shutdown();
    log::info(log::TARGET_SCHEDULER, "backup-jobs scheduler stopped: session ended");
  }
  // An empty keep list empties the job registry.
  state.removeJobsNotIn({});
  state.clearCredentials();
}

CommandResult syncFromApi(SchedulerState& state, std::string baseUrl, base::SecretBytes accessToken) {
  // 1. Credentials first: a failing sync still leaves them for the reporter.
  while (!baseUrl.empty() && baseUrl.back() == '/') baseUrl.pop_back();
  state.setCredentials(ApiCredentials{baseUrl, std::move(accessToken)});

  // 2-4. The job list, with a fresh 15-second request.
  api::HttpRequest request;
  request.method = "GET";
  request.url = baseUrl + "/v1/backup-jobs?enabled=true&limit=" +
                std::to_string(MAX_SCHEDULED_JOBS);
  request.totalTimeout = SYNC_TIMEOUT;
  // The token was moved into the state, so the request points at the one reached through
  // `credentials`, which must stay alive until performHttp returns.
  const auto credentials = state.credentials();
  request.bearerToken = &credentials->accessToken;
  request.headers.emplace_back("Accept", "application/json");
  auto response = api::performHttp(request);
  if (!response) {
    return std::unexpected(
        fail("API_CALL_FAILED", "API çağrı hatası: " + response.error().message));
  }
  // Any non-2xx status fails the sync; a 401 with body B gives "API HTTP 401 Unauthorized: B".
  if (response->status < 200 || response->status > 299) {
    std::string message = "API HTTP " + std::to_string(response->status);
    if (const auto reason = httpReasonPhrase(response->status); !reason.empty()) {
      message += ' ';
      message += reason;
    }
    message += ": ";
    message += response->body;
    return std::unexpected(fail("API_HTTP", std::move(message)));
  }

  // 5-6. One malformed job fails the whole list; schedules fall back per job.
  auto parsed = parseBackupJobsResponse(response->body);
  if (!parsed) {
    return std::unexpected(fail("API_RESPONSE_PARSE", "API yanıt parse hatası: " + parsed.error()));
  }
  auto& jobs = parsed->data;
  // Jobs past the cap are dropped before pruning, so a job registered earlier that now sits past
  // the cap leaves the registry and its cron entry too.
  if (jobs.size() > MAX_SCHEDULED_JOBS) jobs.resize(MAX_SCHEDULED_JOBS);

  // 7. Jobs gone from the list leave the registry and lose their cron entry.
  std::vector<std::string> loadedIds;
  loadedIds.reserve(jobs.size());
  for (const auto& job : jobs) loadedIds.push_back(job.id);
  const auto removed = state.removeJobsNotIn(loadedIds);
  for (const auto& id : removed) {
    log::info(log::TARGET_SCHEDULER, "removed from scheduler", {{"job_id", id}});
  }
  // The registry is pruned even without a scheduler; cron entries are removed only when one
  // exists.
  if (!removed.empty()) {
    state.withScheduler([&](CronScheduler* scheduler) {
      if (scheduler == nullptr) return;
      for (const auto& id : removed) scheduler->remove(id);
    });
  }

  // 8. The walk, in the order of the list.
  std::uint64_t scheduled = 0;
  for (auto& job : jobs) {
    if (!job.eligible()) {
      // A paused or draft job keeps no entry from an earlier sync.
      dropCronEntry(state, job.id);
      // An ineligible job is still registered, so status lists it, but it does not add to the
      // count.
      state.storeJob(std::move(job));
      continue;
    }
    auto schedule = base::CronSchedule::parse(job.schedule.cron);
    if (!schedule) {
      // The walk stops here: jobs before this one are already scheduled and stored, and those
      // after it are neither stored nor given an entry.
      return std::unexpected(
          fail("CRON_PARSE", "Cron parse hatası: " + job.id + ": ParseSchedule"));
    }
    const auto* zone = zoneForJob(job);
    auto added = state.withScheduler(
        [&](CronScheduler* scheduler) -> std::expected<void, base::Error> {
          if (scheduler == nullptr) {
            // Ineligible jobs earlier in the list have already been stored when this refusal ends
            // the sync.
            return std::unexpected(fail("SCHEDULER_NOT_STARTED", "Scheduler henüz başlatılmadı"));
          }
          if (auto entry = scheduler->add(job.id, std::move(*schedule), zone, firingFor(state, job));
              !entry) {
            return std::unexpected(fail("SCHEDULER_INTERNAL", "İç hata: " + entry.error()));
          }
          return {};
        });
    if (!added) return std::unexpected(added.error());
    // The job is moved into the registry only after its entry was added.
    state.storeJob(std::move(job));
    ++scheduled;
  }
  // The count of jobs given a cron entry in this sync.
  return json(scheduled);
}

}  // namespace zelvora::scheduler
