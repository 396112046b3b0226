// Desktop notifications: the poller that brings the service's critical
// notifications to the desktop while someone is signed in and the frame is
// shown (the vault unlocked), over the shell's notifier.
//
// The window plugs in the desktop's notification area (on Linux the
// freedesktop service, shell/notifications). Browser mode has none: the page
// shows the notices in a list of its own, pushed with
// "desktop_notifications_changed" and read with desktop_notifications_list;
// opening one there (desktop_notification_open) is the click of the desktop:
// the notification is marked read and leaves the list; dismissing it
// (desktop_notification_dismiss) only takes it away.
//
// A notification's subject and body are the service's and carry no personal
// data; nothing here logs them.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "core/notifications/desktop_notifications_poller.h"
#include "core/session/auth_state.h"
#include "core/vault/repo_state.h"
#include "shell/app/command_args.h"
#include "shell/app/registrars.h"

namespace zelvora::shell {

using nlohmann::json;

namespace {

// The notification area of browser mode: a list the page draws.
class PageNotifier final : public notifications::DesktopNotifier {
 public:
  explicit PageNotifier(EventHub& events) : events_(events) {}

  void show(const notifications::DesktopNotice& notice) override {
    std::lock_guard held(mutex_);
    const auto same = std::ranges::find(notices_, notice.id, &notifications::DesktopNotice::id);
    if (same != notices_.end()) {
      *same = notice;
    } else {
      notices_.push_back(notice);
    }
    announceLocked();
  }

  void close(const std::string& id) override {
    std::lock_guard held(mutex_);
    if (std::erase_if(notices_, [&](const auto& n) { return n.id == id; }) > 0) announceLocked();
  }

  void setClickHandler(ClickHandler handler) override {
    std::lock_guard held(handlerMutex_);
    handler_ = std::move(handler);
  }

  // The page opened a notice: a click, for a notice it shows.
  void open(const std::string& id) {
    {
      std::lock_guard held(mutex_);
      if (std::ranges::find(notices_, id, &notifications::DesktopNotice::id) == notices_.end()) return;
    }
    std::lock_guard held(handlerMutex_);
    if (handler_) handler_(id);
  }

  json list() const {
    std::lock_guard held(mutex_);
    return listLocked();
  }

 private:
  json listLocked() const {
    json notices = json::array();
    for (const auto& n : notices_) notices.push_back({{"id", n.id}, {"title", n.title}, {"body", n.body}});
    return {{"version", version_}, {"notices", std::move(notices)}};
  }
  // Each change has a higher version: the page keeps the newest list whether
  // the event or the answer to its own read arrives first.
  void announceLocked() {
    ++version_;
    events_.emit("desktop_notifications_changed", listLocked());
  }

  EventHub& events_;
  mutable std::mutex mutex_;
  std::vector<notifications::DesktopNotice> notices_;
  std::uint64_t version_ = 0;
  std::mutex handlerMutex_;  // held while the handler runs; the handler closes
  ClickHandler handler_;
};

std::expected<std::string, base::Error> idArgument(const json& args) {
  auto id = textArg(args, "id");
  if (id.empty()) return fail(INVALID_ARGUMENT, "id must be a non-empty text");
  return id;
}

}  // namespace

void registerNotificationCommands(Router& router, AppContext& context) {
  std::shared_ptr<PageNotifier> page;
  auto notifier = context.desktopNotifier;
  if (!notifier) notifier = page = std::make_shared<PageNotifier>(context.events);
  auto poller = std::make_shared<notifications::DesktopNotificationsPoller>(*context.clock, notifier,
                                                                           context.raiseWindow);
  context.notificationsPoller = poller;

  std::weak_ptr<notifications::DesktopNotificationsPoller> weak = poller;
  std::weak_ptr<session::AuthState> auth = context.auth;
  context.auth->subscribe([weak, auth](const json&) {
    const auto p = weak.lock();
    const auto a = auth.lock();
    if (p && a) p->sessionChanged(a->accessToken());
  });
  context.repo->subscribe([weak](const json& snapshot) {
    if (auto p = weak.lock()) p->frameShown(snapshot.value("unlocked", false));
  });
  poller->sessionChanged(context.auth->accessToken());
  poller->frameShown(context.repo->snapshot().value("unlocked", false));

  router.add("desktop_notifications_list", [page](const json&) -> CommandResult {
    return page ? page->list() : json{{"version", 0}, {"notices", json::array()}};
  });
  router.add("desktop_notification_open", [page](const json& args) -> CommandResult {
    auto id = idArgument(args);
    if (!id) return std::unexpected(id.error());
    if (page) page->open(*id);
    return nullptr;
  });
  router.add("desktop_notification_dismiss", [page](const json& args) -> CommandResult {
    auto id = idArgument(args);
    if (!id) return std::unexpected(id.error());
    if (page) page->close(*id);
    return nullptr;
  });
}

}  // namespace zelvora::shell
