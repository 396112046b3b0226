#include "shell/notifications/fdo_notifier.h"

#include <gio/gio.h>

#include <condition_variable>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "core/log/log.h"

namespace zelvora::shell {
namespace {

constexpr const char* LOG_TARGET = "zelvora_desktop_lib::notifications";
constexpr const char* BUS_NAME = "org.freedesktop.Notifications";
constexpr const char* OBJECT_PATH = "/org/freedesktop/Notifications";
constexpr const char* INTERFACE = "org.freedesktop.Notifications";
constexpr int CALL_TIMEOUT_MS = 5000;
constexpr guchar URGENCY_CRITICAL = 2;
constexpr gint32 NEVER_EXPIRE = 0;

struct GErrorText {
  GError* error = nullptr;
  ~GErrorText() {
    if (error) g_error_free(error);
  }
  [[nodiscard]] std::string text() const { return error ? error->message : "unknown error"; }
};

}  // namespace

struct FdoNotifier::Impl {
  Options options;
  GMainContext* context = nullptr;
  GMainLoop* loop = nullptr;
  std::thread thread;

  // Used on the notifier's thread only.
  GDBusConnection* bus = nullptr;
  guint actionSubscription = 0;
  guint closedSubscription = 0;
  bool markupBodies = false;
  bool warned = false;
  std::map<std::string, guint32> serverIds;  // tag -> the server's id
  std::map<guint32, std::string> tags;       // the server's id -> tag

  std::mutex handlerMutex;  // held while the handler runs, so replacing it waits
  ClickHandler handler;

  // Runs `fn` on the notifier's thread, always queued (never at once, even
  // from that thread, so a click handler that closes cannot re-enter).
  void post(std::function<void()> fn) {
    auto* source = g_idle_source_new();
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(fn)), [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    g_source_attach(source, context);
    g_source_unref(source);
  }

  void warnOnce(const char* message, const std::string& error) {
    if (warned) return;
    warned = true;
    log::warn(LOG_TARGET, message, {{"error", error}});
  }

  // The bus, connected on first use and again after it went away.
  bool connected() {
    if (bus && !g_dbus_connection_is_closed(bus)) return true;
    disconnect();
    GErrorText err;
    std::string address = options.busAddress;
    if (address.empty()) {
      gchar* found = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &err.error);
      if (!found) {
        warnOnce("no session bus for desktop notifications", err.text());
        return false;
      }
      address = found;
      g_free(found);
    }
    bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &err.error);
    if (!bus) {
      warnOnce("session bus not reached for desktop notifications", err.text());
      return false;
    }
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    // Signals of any sender on the interface; only ids this notifier was
    // given map to a tag.
    actionSubscription = g_dbus_connection_signal_subscribe(bus, nullptr, INTERFACE, "ActionInvoked", OBJECT_PATH,
                                                            nullptr, G_DBUS_SIGNAL_FLAGS_NONE, onActionInvoked, this,
                                                            nullptr);
    closedSubscription = g_dbus_connection_signal_subscribe(bus, nullptr, INTERFACE, "NotificationClosed",
                                                            OBJECT_PATH, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                            onNotificationClosed, this, nullptr);
    readCapabilities();
    return true;
  }

  void disconnect() {
    if (!bus) return;
    if (actionSubscription) g_dbus_connection_signal_unsubscribe(bus, actionSubscription);
    if (closedSubscription) g_dbus_connection_signal_unsubscribe(bus, closedSubscription);
    actionSubscription = closedSubscription = 0;
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    bus = nullptr;
    // The ids were the old connection's server's.
    serverIds.clear();
    tags.clear();
  }

  void readCapabilities() {
    markupBodies = false;
    GErrorText err;
    GVariant* reply = g_dbus_connection_call_sync(bus, BUS_NAME, OBJECT_PATH, INTERFACE, "GetCapabilities", nullptr,
                                                  G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, CALL_TIMEOUT_MS,
                                                  nullptr, &err.error);
    if (!reply) return;
    GVariantIter* caps = nullptr;
    const gchar* cap = nullptr;
    g_variant_get(reply, "(as)", &caps);
    while (g_variant_iter_loop(caps, "&s", &cap)) {
      if (std::string_view(cap) == "body-markup") markupBodies = true;
    }
    g_variant_iter_free(caps);
    g_variant_unref(reply);
  }

  void show(const notifications::DesktopNotice& notice) {
    if (!connected()) return;
    std::string body = notice.body;
    if (markupBodies) {
      gchar* escaped = g_markup_escape_text(body.c_str(), static_cast<gssize>(body.size()));
      body = escaped;
      g_free(escaped);
    }
    const auto known = serverIds.find(notice.id);
    const guint32 replaces = known == serverIds.end() ? 0 : known->second;

    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&actions, "s", "default");  // a click on the notice
    g_variant_builder_add(&actions, "s", "Aç");
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&hints, "{sv}", "urgency", g_variant_new_byte(URGENCY_CRITICAL));
    g_variant_builder_add(&hints, "{sv}", "resident", g_variant_new_boolean(TRUE));
    if (!options.desktopEntry.empty()) {
      g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(options.desktopEntry.c_str()));
    }
    GErrorText err;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, BUS_NAME, OBJECT_PATH, INTERFACE, "Notify",
        g_variant_new("(susssasa{sv}i)", options.appName.c_str(), replaces, options.appIcon.c_str(),
                      notice.title.c_str(), body.c_str(), &actions, &hints, NEVER_EXPIRE),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, CALL_TIMEOUT_MS, nullptr, &err.error);
    if (!reply) {
      warnOnce("desktop notification not shown", err.text());
      return;
    }
    guint32 serverId = 0;
    g_variant_get(reply, "(u)", &serverId);
    g_variant_unref(reply);
    if (replaces != 0 && replaces != serverId) tags.erase(replaces);
    serverIds[notice.id] = serverId;
    tags[serverId] = notice.id;
    warned = false;
  }

  void close(const std::string& id) {
    const auto known = serverIds.find(id);
    if (known == serverIds.end() || !connected()) return;
    const guint32 serverId = known->second;
    serverIds.erase(known);
    tags.erase(serverId);
    GErrorText err;
    GVariant* reply = g_dbus_connection_call_sync(bus, BUS_NAME, OBJECT_PATH, INTERFACE, "CloseNotification",
                                                  g_variant_new("(u)", serverId), nullptr, G_DBUS_CALL_FLAGS_NONE,
                                                  CALL_TIMEOUT_MS, nullptr, &err.error);
    if (reply) g_variant_unref(reply);
  }

  static void onActionInvoked(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                              GVariant* parameters, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) return;
    guint32 serverId = 0;
    const gchar* action = nullptr;
    g_variant_get(parameters, "(u&s)", &serverId, &action);
    const auto tag = self->tags.find(serverId);
    if (tag == self->tags.end()) return;
    const std::string id = tag->second;
    std::lock_guard held(self->handlerMutex);
    if (self->handler) self->handler(id);
  }

  static void onNotificationClosed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                   GVariant* parameters, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) return;
    guint32 serverId = 0;
    guint32 reason = 0;
    g_variant_get(parameters, "(uu)", &serverId, &reason);
    const auto tag = self->tags.find(serverId);
    if (tag == self->tags.end()) return;
    self->serverIds.erase(tag->second);
    self->tags.erase(tag);
  }
};

FdoNotifier::FdoNotifier(Options options) : impl_(std::make_shared<Impl>()) {
  impl_->options = std::move(options);
  impl_->context = g_main_context_new();
  impl_->loop = g_main_loop_new(impl_->context, FALSE);
  impl_->thread = std::thread([impl = impl_.get()] {
    // Signals are delivered to the context that was the thread's default
    // when they were subscribed: this one.
    g_main_context_push_thread_default(impl->context);
    g_main_loop_run(impl->loop);
    impl->disconnect();
    g_main_context_pop_thread_default(impl->context);
  });
}

FdoNotifier::~FdoNotifier() {
  impl_->post([loop = impl_->loop] { g_main_loop_quit(loop); });
  impl_->thread.join();
  g_main_loop_unref(impl_->loop);
  g_main_context_unref(impl_->context);
}

void FdoNotifier::show(const notifications::DesktopNotice& notice) {
  impl_->post([impl = impl_.get(), notice] { impl->show(notice); });
}

void FdoNotifier::close(const std::string& id) {
  impl_->post([impl = impl_.get(), id] { impl->close(id); });
}

void FdoNotifier::setClickHandler(ClickHandler handler) {
  std::lock_guard held(impl_->handlerMutex);
  impl_->handler = std::move(handler);
}

bool FdoNotifier::flush(std::chrono::milliseconds limit) {
  auto done = std::make_shared<std::promise<void>>();
  auto future = done->get_future();
  impl_->post([done] { done->set_value(); });
  return future.wait_for(limit) == std::future_status::ready;
}

}  // namespace zelvora::shell
