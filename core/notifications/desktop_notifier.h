// DesktopNotifier: the desktop's notification area, as the notifications
// poller uses it. Each shell plugs in its own: freedesktop notifications over
// the session bus on Linux (shell/notifications), the page's own list in
// browser mode, a Windows shell its toast notifications.
//
// A notice stays until the user acts on it; showing a notice with the id of
// one still shown replaces it (the id is its tag). Failures (no notification
// service, a refused call) are the notifier's to log and swallow: the poller
// carries on without them.
//
// Thread safety: implementations take calls from any thread and never block
// on the desktop; the click handler runs on a thread of the notifier's.
#pragma once

#include <functional>
#include <string>

namespace zelvora::notifications {

struct DesktopNotice {
  std::string id;     // the notification's identifier, its tag
  std::string title;
  std::string body;   // already cut to what the desktop shows
};

class DesktopNotifier {
 public:
  // Told the id of the notice the user clicked.
  using ClickHandler = std::function<void(const std::string& id)>;

  virtual ~DesktopNotifier() = default;
  virtual void show(const DesktopNotice& notice) = 0;
  // Takes the notice away; an id not shown is ignored.
  virtual void close(const std::string& id) = 0;
  // Replaces the click handler; null removes it. Once this returns, the
  // earlier handler is not running and will not be called again. The handler
  // may call show() and close().
  virtual void setClickHandler(ClickHandler handler) = 0;
};

}  // namespace zelvora::notifications
