// SendRate: a token bucket that keeps what several threads send, together,
// at `bytesPerSecond` (kopia's --max-upload-speed). Each sender takes the
// bytes of a piece before it sends the piece; when the bucket runs dry it
// sleeps, on the engine's one clock, until the rate has paid for what was
// taken. A piece larger than the bucket is allowed and leaves a debt the
// next senders wait out, so pieces of any size keep the long-run rate.
//
// Over any span of time, what the senders are let through is at most the
// bucket's size plus the rate times the span.
//
// Thread safety: take() may be called from any thread; senders queue in the
// order they called it.
#pragma once

#include <cstdint>
#include <mutex>

#include "base/clock.h"

namespace zelvora::engine {

class SendRate {
 public:
  // `burstBytes`: what may go at once after a pause (at least 1 byte). The
  // bucket starts full.
  SendRate(base::Clock& clock, std::uint64_t bytesPerSecond, std::uint64_t burstBytes);

  // A bucket of a tenth of a second's sending: smooth, yet a whole piece of
  // a fast link's buffer fits.
  static std::uint64_t defaultBurst(std::uint64_t bytesPerSecond);

  // Blocks until `bytes` may be sent; returns at once while the bucket holds
  // them.
  void take(std::uint64_t bytes);

  // The largest piece a sender should take at a time, so the pieces of
  // several senders interleave smoothly (at least 1 KiB).
  [[nodiscard]] std::uint64_t pieceBytes() const;

  [[nodiscard]] std::uint64_t bytesPerSecond() const { return bytesPerSecond_; }

 private:
  base::Clock& clock_;
  const std::uint64_t bytesPerSecond_;
  const double burst_;
  std::mutex mutex_;
  double tokens_;  // bytes; negative while senders wait out a debt
  base::Clock::time_point filledAt_;
};

}  // namespace zelvora::engine
