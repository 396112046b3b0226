/*
 * Runs cron entries on one background thread. add() stores each keyed entry with its next firing,
 * computed from the injected clock. run() repeatedly collects every entry whose firing time has
 * passed, advances it from the current time, and invokes the collected callbacks outside the lock.
 * All entry state lives in a std::map guarded by mutex_ and shared by the caller-facing methods
 * and the firing thread; signal_ wakes that thread early when entries change or shutdown begins.
 * After shutdown(), start() and add() are refused for good.
 */
#include "core/scheduler/cron_scheduler.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <random>
#include <system_error>
#include <vector>

namespace zelvora::scheduler {

// Each thread seeds its own 64-bit Mersenne Twister once, from four random_device words, so calls
// on different threads share no generator state.
std::string newUuidV4() {
  thread_local std::mt19937_64 generator{[] {
    std::random_device device;
    std::seed_seq seed{device(), device(), device(), device()};
    return std::mt19937_64(seed);
  }()};
  std::array<std::uint8_t, 16> bytes{};
  // Two 64-bit draws fill the 16 bytes, lowest byte of each draw first.
  for (std::size_t i = 0; i < bytes.size(); i += 8) {
    const auto value = generator();
    for (std::size_t j = 0; j < 8; ++j) bytes[i + j] = static_cast<std::uint8_t>(value >> (8 * j));
  }
  // Keeps the low nibble and sets the high one to 4, e.g. 0xab becomes 0x4b; the next line forces
  // the top two bits of byte 8 to binary 10, e.g. 0xff becomes 0xbf.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x40);  // version 4
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80);  // RFC 4122 variant
  std::string text;
  text.reserve(36);
  static constexpr char HEX[] = "0123456789abcdef";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Dashes before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 grouping: 32 hex digits plus 4
    // dashes, the 36 characters reserved above.
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += HEX[bytes[i] >> 4];
    text += HEX[bytes[i] & 0x0f];
  }
  return text;
}

CronScheduler::CronScheduler(std::shared_ptr<base::Clock> clock)
    : clock_(std::move(clock)), signal_(*clock_) {}

CronScheduler::~CronScheduler() { shutdown(); }

std::expected<void, std::string> CronScheduler::start() {
  std::lock_guard lock(mutex_);
  // A stopped scheduler stays stopped; a second start() while running succeeds without spawning
  // another thread.
  if (stopping_) return std::unexpected(std::string("SchedulerShutdown"));
  if (started_) return {};
  try {
    thread_ = std::thread([this] { run(); });
  } catch (const std::system_error& e) {
    return std::unexpected(std::string("ThreadSpawn: ") + e.what());
  }
  started_ = true;
  return {};
}

void CronScheduler::shutdown() {
  {
    std::lock_guard lock(mutex_);
    // The flag is set under the lock so run() sees it on its next pass, and entries are cleared
    // only after the join, once the firing thread can no longer read them.
    if (stopping_) return;
    stopping_ = true;
  }
  signal_.signal();
  if (thread_.joinable()) thread_.join();
  std::lock_guard lock(mutex_);
  entries_.clear();
}

std::optional<std::chrono::sys_seconds> CronScheduler::nextAfter(
    const Entry& entry, base::Clock::time_point after) const {
  return entry.zone != nullptr ? entry.schedule.nextAfter(after, *entry.zone)
                               : entry.schedule.nextAfterUtc(after);
}

std::expected<std::string, std::string> CronScheduler::add(const std::string& key,
                                                           base::CronSchedule schedule,
                                                           const date::time_zone* zone,
                                                           Callback callback) {
  // The UUID is made before taking the lock; re-adding a key gives the entry a fresh identity and
  // a next firing recomputed from now.
  std::string uuid = newUuidV4();
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return std::unexpected(std::string("SchedulerShutdown"));
    Entry entry{uuid, std::move(schedule), zone, std::move(callback), std::nullopt};
    entry.next = nextAfter(entry, clock_->now());
    entries_.insert_or_assign(key, std::move(entry));
  }
  signal_.signal();  // the new entry may be due before the current wait ends
  return uuid;
}

bool CronScheduler::remove(const std::string& key) {
  std::lock_guard lock(mutex_);
  return entries_.erase(key) > 0;
}

std::size_t CronScheduler::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

std::optional<std::chrono::sys_seconds> CronScheduler::nextFiring(const std::string& key) const {
  std::lock_guard lock(mutex_);
  const auto it = entries_.find(key);
  if (it == entries_.end()) return std::nullopt;
  return it->second.next;
}

void CronScheduler::run() {
  // Far deadlines are capped so a real clock's wait stays in range; the loop
  // simply waits again.
  constexpr auto MAX_WAIT = std::chrono::hours(1);
  while (true) {
    std::vector<Callback> due;
    base::Clock::time_point deadline;
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      const auto now = clock_->now();
      deadline = now + MAX_WAIT;
      for (auto& [key, entry] : entries_) {
        // The next instant is computed from now, not from the missed one, so a ten-minute jump
        // over a per-minute schedule fires once. An entry with no next instant never fires and
        // never shortens the wait.
        if (entry.next && *entry.next <= now) {
          due.push_back(entry.callback);
          entry.next = nextAfter(entry, now);
        }
        if (entry.next && *entry.next < deadline) deadline = *entry.next;
      }
    }
    // Callbacks run after the lock is released, in the map's key order; when any fired, the loop
    // scans again at once instead of waiting, since time may have passed while they ran.
    for (auto& callback : due) callback();
    if (!due.empty()) continue;
    signal_.waitUntil(deadline);
  }
}

}  // namespace zelvora::scheduler
