#include "core/scheduler/run_reporter.h"

#include "core/log/log.h"

#include <nlohmann/json.hpp>

#include <optional>

namespace zelvora::scheduler {
namespace {

namespace log = zelvora::log;
constexpr auto TARGET = log::TARGET_EVENT_CONSUMER;

bool isSuccess(long status) { return status >= 200 && status <= 299; }

}  // namespace

std::string encodePathSegment(std::string_view segment) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(segment.size());
  for (unsigned char c : segment) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += HEX[c >> 4];
      out += HEX[c & 0x0f];
    }
  }
  // "." and ".." are path steps, not names.
  if (out == "." || out == "..") {
    std::string escaped;
    for (std::size_t i = 0; i < out.size(); ++i) escaped += "%2E";
    return escaped;
  }
  return out;
}

struct RunReporter::Run {
  Run(base::Clock& clock, SchedulerEvent e, ApiCredentials c)
      : event(std::move(e)), credentials(std::move(c)), workSignal(clock), heartbeatSignal(clock) {}

  SchedulerEvent event;
  ApiCredentials credentials;  // the copy taken when the event was received
  std::string runId;
  api::CancelToken cancel;  // abandons requests in flight on shutdown
  base::ClockSignal workSignal;
  base::ClockSignal heartbeatSignal;
  std::mutex mutex;  // guards the two fields below
  std::optional<base::Clock::time_point> workEndedAt;
  bool abandoned = false;
  std::atomic<bool> finished{false};
  std::thread thread;

  api::HttpRequest post(const std::string& url, std::string body,
                        std::chrono::milliseconds timeout) const {
    api::HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.bearerToken = &credentials.accessToken;
    request.headers.emplace_back("Content-Type", "application/json");
    request.body = std::move(body);
    request.totalTimeout = timeout;
    return request;
  }

  std::expected<api::HttpResponse, api::HttpFailure> send(api::HttpRequest request) const {
    return api::performHttp(request, &cancel);
  }

  std::string jobUrl() const {
    return credentials.baseUrl + "/v1/backup-jobs/" + encodePathSegment(event.jobId);
  }
  std::string runUrl(std::string_view action) const {
    return jobUrl() + "/runs/" + encodePathSegment(runId) + "/" + std::string(action);
  }
};

std::unique_ptr<RunReporter> RunReporter::start(std::shared_ptr<SchedulerState> state,
                                                EventReceiver receiver, ReporterOptions options) {
  std::unique_ptr<RunReporter> reporter(
      new RunReporter(std::move(state), std::move(receiver), options));
  reporter->loopThread_ = std::thread([r = reporter.get()] { r->loop(); });
  return reporter;
}

RunReporter::RunReporter(std::shared_ptr<SchedulerState> state, EventReceiver receiver,
                         ReporterOptions options)
    : state_(std::move(state)), receiver_(std::move(receiver)), options_(options) {}

RunReporter::~RunReporter() { stop(); }

void RunReporter::stop() {
  if (stopping_.exchange(true)) return;
  receiver_.close();
  if (loopThread_.joinable()) loopThread_.join();
  std::list<std::unique_ptr<Run>> runs;
  {
    std::lock_guard lock(runsMutex_);
    runs.swap(runs_);
  }
  for (auto& run : runs) {
    {
      std::lock_guard lock(run->mutex);
      run->abandoned = true;
    }
    run->cancel.cancel();
    run->workSignal.signal();
    run->heartbeatSignal.signal();
  }
  for (auto& run : runs) {
    if (run->thread.joinable()) run->thread.join();
  }
}

void RunReporter::reapFinished() {
  std::list<std::unique_ptr<Run>> done;
  {
    std::lock_guard lock(runsMutex_);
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

void RunReporter::loop() {
  log::info(TARGET, "event_consumer: started, awaiting scheduler events");
  while (true) {
    auto event = receiver_.receive();
    if (!event) {
      if (!stopping_.load()) log::warn(TARGET, "event_consumer: receiver closed, exiting");
      return;
    }
    reapFinished();
    auto credentials = state_->credentials();
    if (!credentials) {
      log::warn(TARGET, "event_consumer: no credentials yet, dropping event",
                {{"job_id", event->jobId}});
      continue;
    }
    auto run = std::make_unique<Run>(state_->clock(), std::move(*event), std::move(*credentials));
    auto* raw = run.get();
    std::lock_guard lock(runsMutex_);
    if (stopping_.load()) return;
    runs_.push_back(std::move(run));
    raw->thread = std::thread([this, raw] {
      handle(*raw);
      raw->finished.store(true);
    });
  }
}

void RunReporter::handle(Run& run) {
  const auto& jobId = run.event.jobId;
  log::info(TARGET, "event_consumer: handling event",
            {{"job_id", jobId}, {"job_name", run.event.jobName}});

  // Create the run.
  auto created = run.send(run.post(run.jobUrl() + "/run", R"({"triggeredBy":"schedule"})",
                                   options_.requestTimeout));
  if (!created) {
    log::error(TARGET, "event_consumer: run create network error",
               {{"job_id", jobId}, {"error", created.error().message}});
    return;
  }
  if (!isSuccess(created->status)) {
    log::error(TARGET, "event_consumer: run create HTTP error",
               {{"job_id", jobId}, {"status", created->status}, {"body", created->body}});
    return;
  }
  try {
    const auto reply = nlohmann::json::parse(created->body);
    if (!reply.is_object()) throw std::runtime_error("expected an object");
    const auto id = reply.find("id");
    if (id == reply.end()) throw std::runtime_error("missing field `id`");
    if (!id->is_string()) throw std::runtime_error("invalid type for `id`: expected a string");
    run.runId = id->get<std::string>();
  } catch (const std::exception& e) {
    log::error(TARGET, "event_consumer: run response parse failed",
               {{"job_id", jobId}, {"error", e.what()}});
    return;
  }
  log::info(TARGET, "event_consumer: run created", {{"job_id", jobId}, {"run_id", run.runId}});

  // Heartbeats while the placeholder work lasts.
  auto& clock = state_->clock();
  const auto createdAt = clock.now();
  std::thread heartbeat([this, &run, createdAt] { heartbeats(run, createdAt); });
  log::info(TARGET, "event_consumer: kopia exec stub (5s delay)", {{"job_id", jobId}});
  const auto workEnd = createdAt + options_.workDuration;
  bool abandoned = false;
  while (true) {
    run.workSignal.waitUntil(workEnd);
    std::lock_guard lock(run.mutex);
    if (run.abandoned) {
      abandoned = true;
      break;
    }
    if (clock.now() >= workEnd) {
      run.workEndedAt = workEnd;
      break;
    }
  }
  run.heartbeatSignal.signal();
  heartbeat.join();
  if (abandoned) return;

  // Completion.
  auto completed = run.send(run.post(run.runUrl("complete"), std::string(PLACEHOLDER_COMPLETION_BODY),
                                     options_.requestTimeout));
  if (!completed) {
    log::error(TARGET, "event_consumer: complete network error",
               {{"job_id", jobId}, {"run_id", run.runId}, {"error", completed.error().message}});
  } else if (!isSuccess(completed->status)) {
    log::error(TARGET, "event_consumer: complete HTTP error",
               {{"job_id", jobId},
                {"run_id", run.runId},
                {"status", completed->status},
                {"body", completed->body}});
  } else {
    log::info(TARGET, "event_consumer: run completed", {{"job_id", jobId}, {"run_id", run.runId}});
  }
}

void RunReporter::heartbeats(Run& run, base::Clock::time_point createdAt) {
  auto tick = createdAt + options_.heartbeatInterval;
  // Ends once the work is over and the next tick falls after its end (or the
  // run is abandoned); checked before and after every wait so that a signal
  // given while a heartbeat was in flight is not slept through.
  const auto over = [&] {
    std::lock_guard lock(run.mutex);
    return run.abandoned || (run.workEndedAt && tick > *run.workEndedAt);
  };
  while (true) {
    if (over()) return;
    if (run.heartbeatSignal.waitUntil(tick) == base::ClockSignal::Wait::Signalled) continue;
    if (over()) return;
    auto response = run.send(run.post(run.runUrl("heartbeat"), "{}", options_.requestTimeout));
    if (!response) {
      if (response.error().kind == api::HttpFailureKind::Cancelled) return;
      log::warn(TARGET, "event_consumer: heartbeat network error",
                {{"error", response.error().message}});
    } else if (!isSuccess(response->status)) {
      log::warn(TARGET, "event_consumer: heartbeat HTTP non-2xx", {{"status", response->status}});
    }
    tick += options_.heartbeatInterval;
  }
}

}  // namespace zelvora::scheduler
