// FdoNotifier: the desktop's notification area on Linux, through the
// freedesktop notification service (org.freedesktop.Notifications on the
// session bus: GNOME, KDE, XFCE, dunst, mako …), called over GDBus.
//
// Why the service directly rather than GNotification: GNotification needs the
// program to be a registered GApplication whose id matches an installed
// desktop entry, its freedesktop back end sends every notice with the
// server's default expiry, and it offers no "resident" hint. Called directly,
// a notice is sent with urgency critical, no expiry (it stays until the user
// acts) and the "resident" hint, its "default" action is the click, and the
// server's id is kept beside the notice's tag, so a notice shown again
// replaces the one on screen and close() can take it away.
//
// The body goes as plain text; when the server reads markup in bodies it is
// escaped first. No session bus or no notification service: show() and
// close() do nothing (one warning in the log), and are tried again later.
//
// Thread safety: every method may be called from any thread and returns at
// once; the bus is used from the notifier's own thread, which also runs the
// click handler.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "core/notifications/desktop_notifier.h"

namespace zelvora::shell {

class FdoNotifier final : public notifications::DesktopNotifier {
 public:
  struct Options {
    std::string appName{};     // the program's name as the server shows it
    std::string appIcon{};     // an icon name of the theme, or empty
    std::string desktopEntry{};  // the desktop entry's name without ".desktop"
    std::string busAddress{};  // empty: the session bus of the environment
  };

  explicit FdoNotifier(Options options);
  ~FdoNotifier() override;
  FdoNotifier(const FdoNotifier&) = delete;
  FdoNotifier& operator=(const FdoNotifier&) = delete;

  void show(const notifications::DesktopNotice& notice) override;
  void close(const std::string& id) override;
  void setClickHandler(ClickHandler handler) override;

  // Waits until the calls made before it have been answered by the server
  // (tests); false when `limit` passed first.
  bool flush(std::chrono::milliseconds limit);

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace zelvora::shell
