#include "engine/common/send_rate.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace zelvora::engine {

SendRate::SendRate(base::Clock& clock, std::uint64_t bytesPerSecond, std::uint64_t burstBytes)
    : clock_(clock),
      bytesPerSecond_(std::max<std::uint64_t>(1, bytesPerSecond)),
      burst_(static_cast<double>(std::max<std::uint64_t>(1, burstBytes))),
      tokens_(burst_),
      filledAt_(clock.now()) {}

std::uint64_t SendRate::defaultBurst(std::uint64_t bytesPerSecond) {
  return std::max<std::uint64_t>(1024, bytesPerSecond / 10);
}

std::uint64_t SendRate::pieceBytes() const { return std::max<std::uint64_t>(1024, bytesPerSecond_ / 10); }

void SendRate::take(std::uint64_t bytes) {
  base::Clock::time_point until;
  {
    std::lock_guard lock(mutex_);
    const auto now = clock_.now();
    // A wall clock stepped back counts as no time passed, never as a debt.
    if (now > filledAt_) {
      const double elapsed = std::chrono::duration<double>(now - filledAt_).count();
      tokens_ = std::min(burst_, tokens_ + elapsed * static_cast<double>(bytesPerSecond_));
    }
    filledAt_ = now;
    tokens_ -= static_cast<double>(bytes);
    if (tokens_ >= 0) return;
    // The debt, this sender's bytes included, is paid off at this instant;
    // later senders add theirs and wait longer.
    const double nanoseconds = std::ceil(-tokens_ * 1e9 / static_cast<double>(bytesPerSecond_));
    until = now + std::chrono::duration_cast<base::Clock::duration>(std::chrono::nanoseconds(
                      static_cast<std::int64_t>(nanoseconds)));
  }
  while (clock_.now() < until) clock_.sleepUntil(until);
}

}  // namespace zelvora::engine
