// DesktopNotificationsPoller: brings the service's critical notifications to
// the desktop. While someone is signed in and the frame is shown (the vault
// unlocked), it reads the 20 newest unread notifications at once and again 60
// seconds after each read ended, so reads never overlap. Each notification is
// handled once per showing of the frame: a critical one is shown on the
// desktop (its subject, the first 200 characters of its body, its id as tag,
// until the user acts on it); warnings and information notices are only
// recorded as seen. A failed read is skipped; the next comes 60 seconds
// later.
//
// A new token reads at once and drops the read under way (its answer is not
// used). Locking the vault or signing out stops the reads and empties the seen
// set, so an unread critical notification is shown again when the frame comes
// back; signing out also takes the shown notices off the desktop, as they
// belong to the account that left.
//
// Clicking a shown notice brings the window to the front, closes the notice
// and marks the notification read at the service (a failure is ignored).
//
// Thread safety: every method may be called from any thread. The worker
// thread does the reads; the notifier and the raise hook are never called
// with the poller's lock held.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "base/clock.h"
#include "base/clock_signal.h"
#include "base/secret_bytes.h"
#include "core/api/http_client.h"
#include "core/notifications/desktop_notifier.h"

namespace zelvora::notifications {

inline constexpr std::chrono::seconds POLL_PERIOD{60};
inline constexpr std::int64_t POLL_LIMIT = 20;
inline constexpr std::size_t BODY_CHARACTERS = 200;

class DesktopNotificationsPoller {
 public:
  using AccessToken = std::shared_ptr<const base::SecretBytes>;

  // `notifier` may be null (no notification area): reads still fill the seen
  // set. `raiseWindow` brings the program's window to the front.
  DesktopNotificationsPoller(base::Clock& clock, std::shared_ptr<DesktopNotifier> notifier,
                             std::function<void()> raiseWindow);
  ~DesktopNotificationsPoller();
  DesktopNotificationsPoller(const DesktopNotificationsPoller&) = delete;
  DesktopNotificationsPoller& operator=(const DesktopNotificationsPoller&) = delete;

  // Every change of the session: the token in its holder, null when signed out.
  void sessionChanged(AccessToken token);
  // The frame appeared (vault unlocked) or went away (locked).
  void frameShown(bool shown);
  // The user clicked the notice with this id.
  void clicked(const std::string& id);
  // Stops for good: no more reads, clicks are no longer heard. Idempotent.
  void stop();

  // The identifiers handled since the frame was last shown.
  [[nodiscard]] std::set<std::string> seen() const;

 private:
  [[nodiscard]] bool activeLocked() const;
  // A new token or showing: the read under way is dropped, the next is due now.
  void restartLocked();
  void loop();
  void poll(std::unique_lock<std::mutex>& lock);

  base::Clock& clock_;
  std::shared_ptr<DesktopNotifier> notifier_;
  std::function<void()> raiseWindow_;
  base::ClockSignal signal_;

  mutable std::mutex mutex_;
  bool stopping_ = false;
  AccessToken token_;
  bool frameShown_ = false;
  std::uint64_t generation_ = 0;  // grows with every restart and stop of the reads
  std::shared_ptr<api::CancelToken> reading_;  // the read under way
  base::Clock::time_point due_{};
  std::set<std::string> seen_;
  std::set<std::string> shown_;  // on the desktop for this session
  std::deque<std::string> toClose_;  // shown notices of a session that ended
  struct ReadMark {
    std::string id;
    AccessToken token;
  };
  std::deque<ReadMark> toMark_;  // clicked, to be marked read
  std::thread worker_;
};

}  // namespace zelvora::notifications
