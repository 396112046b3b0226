#include "core/notifications/desktop_notifications_poller.h"

#include <vector>

#include <nlohmann/json.hpp>

#include "base/text.h"
#include "core/api/notifications.h"
#include "core/log/log.h"

namespace zelvora::notifications {
namespace {

constexpr const char* LOG_TARGET = "zelvora_desktop_lib::notifications";
// How long the worker sleeps when nothing is due; a change signals it sooner.
constexpr std::chrono::hours IDLE_WAIT{24};

std::string textOf(const nlohmann::json& record, const char* name) {
  const auto it = record.find(name);
  return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

DesktopNotificationsPoller::DesktopNotificationsPoller(base::Clock& clock, std::shared_ptr<DesktopNotifier> notifier,
                                                       std::function<void()> raiseWindow)
    : clock_(clock), notifier_(std::move(notifier)), raiseWindow_(std::move(raiseWindow)), signal_(clock) {
  if (notifier_) notifier_->setClickHandler([this](const std::string& id) { clicked(id); });
  worker_ = std::thread([this] { loop(); });
}

DesktopNotificationsPoller::~DesktopNotificationsPoller() { stop(); }

void DesktopNotificationsPoller::stop() {
  // Clicks first: once this returns, no click handler runs into the poller.
  if (notifier_) notifier_->setClickHandler(nullptr);
  {
    std::lock_guard held(mutex_);
    stopping_ = true;
    ++generation_;
    if (reading_) reading_->cancel();
  }
  signal_.signal();
  if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) worker_.join();
}

bool DesktopNotificationsPoller::activeLocked() const { return !stopping_ && token_ && !token_->empty() && frameShown_; }

void DesktopNotificationsPoller::restartLocked() {
  ++generation_;
  if (reading_) reading_->cancel();
  reading_.reset();
  due_ = clock_.now();
}

void DesktopNotificationsPoller::sessionChanged(AccessToken token) {
  {
    std::lock_guard held(mutex_);
    if (token && token->empty()) token.reset();
    if (token == token_) return;
    const bool wasActive = activeLocked();
    token_ = std::move(token);
    restartLocked();
    if (!token_) {
      // Signed out: the next sign-in starts from nothing, and what this
      // session showed leaves the desktop with it.
      seen_.clear();
      toMark_.clear();
      toClose_.insert(toClose_.end(), shown_.begin(), shown_.end());
      shown_.clear();
    } else if (!wasActive) {
      seen_.clear();
    }
  }
  signal_.signal();
}

void DesktopNotificationsPoller::frameShown(bool shown) {
  {
    std::lock_guard held(mutex_);
    if (shown == frameShown_) return;
    frameShown_ = shown;
    restartLocked();
    // Every showing of the frame starts with an empty seen set.
    seen_.clear();
  }
  signal_.signal();
}

void DesktopNotificationsPoller::clicked(const std::string& id) {
  {
    std::lock_guard held(mutex_);
    if (stopping_) return;
    // A notice this session did not show (one left from an earlier run of the
    // program, say) is only closed.
    if (shown_.erase(id) > 0 && token_) toMark_.push_back({id, token_});
  }
  if (raiseWindow_) raiseWindow_();
  if (notifier_) notifier_->close(id);
  signal_.signal();
}

std::set<std::string> DesktopNotificationsPoller::seen() const {
  std::lock_guard held(mutex_);
  return seen_;
}

void DesktopNotificationsPoller::loop() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (!toClose_.empty()) {
      const auto id = std::move(toClose_.front());
      toClose_.pop_front();
      lock.unlock();
      if (notifier_) notifier_->close(id);
      lock.lock();
      continue;
    }
    if (!toMark_.empty()) {
      const auto mark = std::move(toMark_.front());
      toMark_.pop_front();
      lock.unlock();
      if (auto marked = api::markNotificationRead(mark.token.get(), mark.id); !marked) {
        log::warn(LOG_TARGET, "notification not marked read", {{"id", mark.id}, {"code", marked.error().code()}});
      }
      lock.lock();
      continue;
    }
    const auto now = clock_.now();
    if (activeLocked() && now >= due_) {
      poll(lock);
      continue;
    }
    const auto deadline = activeLocked() ? due_ : now + IDLE_WAIT;
    lock.unlock();
    signal_.waitUntil(deadline);
    lock.lock();
  }
}

void DesktopNotificationsPoller::poll(std::unique_lock<std::mutex>& lock) {
  const auto generation = generation_;
  const auto token = token_;
  auto cancel = std::make_shared<api::CancelToken>();
  reading_ = cancel;
  lock.unlock();
  auto feed = api::listNotifications(token.get(), POLL_LIMIT, true, cancel.get());
  lock.lock();
  // Signed out, locked or a new token meanwhile: the answer belongs to a
  // session that is over, and the restart has set the next read.
  if (generation != generation_) return;
  reading_.reset();
  due_ = clock_.now() + POLL_PERIOD;
  if (!feed) {
    log::warn(LOG_TARGET, "notifications not read", {{"code", feed.error().code()}});
    return;
  }
  // The feed is used as sent: records without an identifier cannot be told
  // apart and are passed over.
  std::vector<DesktopNotice> toShow;
  const auto data = feed->find("data");
  if (data != feed->end() && data->is_array()) {
    for (const auto& record : *data) {
      if (!record.is_object()) continue;
      auto id = textOf(record, "id");
      if (id.empty() || !seen_.insert(id).second) continue;
      if (textOf(record, "priority") != "critical") continue;
      const auto body = textOf(record, "body");
      toShow.push_back({std::move(id), textOf(record, "subject"),
                        std::string(base::firstCharacters(body, BODY_CHARACTERS))});
    }
  }
  for (auto& notice : toShow) {
    if (generation != generation_) return;
    shown_.insert(notice.id);
    lock.unlock();
    if (notifier_) notifier_->show(notice);
    lock.lock();
  }
}

}  // namespace zelvora::notifications
