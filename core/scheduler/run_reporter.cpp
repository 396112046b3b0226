/*
 * Consumes scheduler events on a dedicated thread and hands each to a handler once credentials
 * exist; also percent-encodes URL path segments. start() launches loop(), which blocks on the
 * receiver until an event arrives or the channel ends. stop() closes the receiver to end that
 * wait, then joins the thread.
 */
#include "core/scheduler/run_reporter.h"

#include "core/log/log.h"

namespace zelvora::scheduler {
namespace {

namespace log = zelvora::log;
constexpr auto TARGET = log::TARGET_EVENT_CONSUMER;

}  // namespace

std::string encodePathSegment(std::string_view segment) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(segment.size());
  // Every byte outside letters, digits and -._~ becomes %XX in uppercase hex, e.g. a space becomes
  // %20 and the UTF-8 bytes of é become %C3%A9.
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
    // Each dot becomes %2E, so ".." is returned as %2E%2E.
    for (std::size_t i = 0; i < out.size(); ++i) escaped += "%2E";
    return escaped;
  }
  return out;
}

std::unique_ptr<RunReporter> RunReporter::start(std::shared_ptr<SchedulerState> state, EventReceiver receiver,
                                                Handler handler) {
  std::unique_ptr<RunReporter> reporter(new RunReporter(std::move(state), std::move(receiver), std::move(handler)));
  // The thread holds a raw pointer; stop(), run by the destructor, joins it before the members go
  // away.
  reporter->loopThread_ = std::thread([r = reporter.get()] { r->loop(); });
  return reporter;
}

RunReporter::RunReporter(std::shared_ptr<SchedulerState> state, EventReceiver receiver, Handler handler)
    : state_(std::move(state)), receiver_(std::move(receiver)), handler_(std::move(handler)) {}

RunReporter::~RunReporter() { stop(); }

void RunReporter::stop() {
  // exchange lets stop() run once; later calls, including the destructor's, return at once.
  if (stopping_.exchange(true)) return;
  receiver_.close();
  if (loopThread_.joinable()) loopThread_.join();
}

void RunReporter::loop() {
  log::info(TARGET, "event_consumer: started, awaiting scheduler events");
  while (true) {
    auto event = receiver_.receive();
    if (!event) {
      if (!stopping_.load()) log::warn(TARGET, "event_consumer: receiver closed, exiting");
      return;
    }
    // Events arriving before credentials exist are dropped, not kept for later.
    if (!state_->credentials()) {
      log::warn(TARGET, "event_consumer: no credentials yet, dropping event", {{"job_id", event->jobId}});
      continue;
    }
    log::info(TARGET, "event_consumer: handling event", {{"job_id", event->jobId}, {"job_name", event->jobName}});
    if (handler_) handler_(*event);
  }
}

}  // namespace zelvora::scheduler
