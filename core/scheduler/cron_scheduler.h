// CronScheduler: the running cron scheduler that the scheduler slot holds.
// It keeps one entry per key (the job id), each with a six-field schedule in
// a time zone and a callback, and calls the callback on the scheduler's thread at
// every firing of the entry, driven by a Clock so tests can advance time.
//
// Firings: an entry fires once for each instant its schedule matches. When the
// clock jumps past several firings at once (a suspended machine, a test
// advancing hours), the entry fires once and resumes from the new time; missed
// firings are not replayed.
//
// Thread safety: every method may be called from any thread. Callbacks run on
// the scheduler's thread and must not block (sending on the event channel
// never does) and must not call back into this scheduler.
#pragma once

#include "base/clock.h"
#include "base/clock_signal.h"
#include "base/cron.h"

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace zelvora::scheduler {

class CronScheduler {
 public:
  using Callback = std::function<void()>;

  explicit CronScheduler(std::shared_ptr<base::Clock> clock);
  ~CronScheduler();  // shuts down
  CronScheduler(const CronScheduler&) = delete;
  CronScheduler& operator=(const CronScheduler&) = delete;

  // Starts the firing thread. Error: the name of what failed.
  std::expected<void, std::string> start();
  // Stops firing and joins the thread; entries are dropped. Idempotent.
  void shutdown();

  // Adds the entry for `key`, replacing any earlier entry of that key (a job
  // has one entry, never two). `zone` null means UTC wall time. Returns the
  // entry's identity (a random version-4 UUID). Error: the name of what
  // failed ("SchedulerShutdown" once shut down).
  std::expected<std::string, std::string> add(const std::string& key, base::CronSchedule schedule,
                                              const date::time_zone* zone, Callback callback);
  // Removes the entry of `key`; false when there was none.
  bool remove(const std::string& key);

  [[nodiscard]] std::size_t size() const;
  // The next instant the entry of `key` fires, if it has one.
  [[nodiscard]] std::optional<std::chrono::sys_seconds> nextFiring(const std::string& key) const;

 private:
  struct Entry {
    std::string uuid;
    base::CronSchedule schedule;
    const date::time_zone* zone;
    Callback callback;
    std::optional<std::chrono::sys_seconds> next;
  };

  std::optional<std::chrono::sys_seconds> nextAfter(const Entry& entry,
                                                    base::Clock::time_point after) const;
  void run();

  std::shared_ptr<base::Clock> clock_;
  base::ClockSignal signal_;
  mutable std::mutex mutex_;
  std::map<std::string, Entry> entries_;
  bool started_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

// A random version-4 UUID in its usual text form.
std::string newUuidV4();

}  // namespace zelvora::scheduler
