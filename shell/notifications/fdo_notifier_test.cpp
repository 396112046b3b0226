// The freedesktop notifier over a private session bus (GLib's GTestDBus starts
// a dbus-daemon of its own) with a small notification server on it that
// records every call and can click a notice the way a user does.
#include "shell/notifications/fdo_notifier.h"
#include "base/testing/skip_by_hand.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>

#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "core/api/api_fetch.h"
#include "core/api/notifications.h"
#include "core/api/testing/service_process.h"
#include "core/notifications/desktop_notifications_poller.h"
#include "core/session/login.h"

namespace zelvora::shell {
namespace {

using namespace std::chrono_literals;

constexpr auto LIMIT = 10s;

const char* const SERVER_XML = R"(
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/>
    </method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>
</node>)";

struct NotifyCall {
  std::string appName;
  guint32 replacesId = 0;
  std::string summary;
  std::string body;
  std::vector<std::string> actions;
  int urgency = -1;
  bool resident = false;
  std::string desktopEntry;
  gint32 expireTimeout = -2;
  guint32 givenId = 0;
};

// A notification server that records what it is asked.
class RecordingServer {
 public:
  RecordingServer(const std::string& address, bool bodyMarkup) : bodyMarkup_(bodyMarkup) {
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    std::promise<bool> owned;
    auto ready = owned.get_future();
    thread_ = std::thread([this, &owned, address] {
      g_main_context_push_thread_default(context_);
      bus_ = g_dbus_connection_new_for_address_sync(
          address.c_str(),
          static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                            G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
          nullptr, nullptr, nullptr);
      if (!bus_) {
        owned.set_value(false);
        g_main_context_pop_thread_default(context_);
        return;
      }
      auto* info = g_dbus_node_info_new_for_xml(SERVER_XML, nullptr);
      static const GDBusInterfaceVTable vtable{onCall, nullptr, nullptr, {}};
      g_dbus_connection_register_object(bus_, "/org/freedesktop/Notifications", info->interfaces[0], &vtable, this,
                                        nullptr, nullptr);
      g_dbus_node_info_unref(info);
      auto* reply = g_dbus_connection_call_sync(
          bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
          g_variant_new("(su)", "org.freedesktop.Notifications", 4u /* do not queue */), G_VARIANT_TYPE("(u)"),
          G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
      guint32 result = 0;
      if (reply) {
        g_variant_get(reply, "(u)", &result);
        g_variant_unref(reply);
      }
      owned.set_value(result == 1);
      g_main_loop_run(loop_);
      g_main_context_pop_thread_default(context_);
    });
    ownsName_ = ready.get();
  }
  ~RecordingServer() {
    g_main_context_invoke(context_, [](gpointer loop) -> gboolean {
      g_main_loop_quit(static_cast<GMainLoop*>(loop));
      return G_SOURCE_REMOVE;
    }, loop_);
    thread_.join();
    if (bus_) {
      g_dbus_connection_close_sync(bus_, nullptr, nullptr);
      g_object_unref(bus_);
    }
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }

  [[nodiscard]] bool ownsName() const { return ownsName_; }

  std::vector<NotifyCall> notifies() {
    std::lock_guard held(mutex_);
    return notifies_;
  }
  std::vector<guint32> closes() {
    std::lock_guard held(mutex_);
    return closes_;
  }
  bool waitForNotifies(std::size_t n) {
    std::unique_lock held(mutex_);
    return changed_.wait_for(held, LIMIT, [&] { return notifies_.size() >= n; });
  }

  // What the server sends when the user clicks a notice or it goes away.
  void emit(const char* signal, GVariant* parameters) {
    g_dbus_connection_emit_signal(bus_, nullptr, "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                                  signal, parameters, nullptr);
    g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
  }

 private:
  static void onCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                     GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<RecordingServer*>(data);
    const std::string name = method;
    if (name == "GetCapabilities") {
      GVariantBuilder caps;
      g_variant_builder_init(&caps, G_VARIANT_TYPE("as"));
      g_variant_builder_add(&caps, "s", "body");
      g_variant_builder_add(&caps, "s", "actions");
      if (self->bodyMarkup_) g_variant_builder_add(&caps, "s", "body-markup");
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(as)", &caps));
    } else if (name == "Notify") {
      NotifyCall call;
      const gchar *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
      GVariantIter* actions = nullptr;
      GVariant* hints = nullptr;
      g_variant_get(parameters, "(&su&s&s&sas@a{sv}i)", &app, &call.replacesId, &icon, &summary, &body, &actions,
                    &hints, &call.expireTimeout);
      call.appName = app;
      call.summary = summary;
      call.body = body;
      const gchar* action = nullptr;
      while (g_variant_iter_loop(actions, "&s", &action)) call.actions.emplace_back(action);
      g_variant_iter_free(actions);
      guchar urgency = 0;
      if (g_variant_lookup(hints, "urgency", "y", &urgency)) call.urgency = urgency;
      gboolean resident = FALSE;
      if (g_variant_lookup(hints, "resident", "b", &resident)) call.resident = resident;
      const gchar* entry = nullptr;
      if (g_variant_lookup(hints, "desktop-entry", "&s", &entry)) call.desktopEntry = entry;
      g_variant_unref(hints);
      std::lock_guard held(self->mutex_);
      call.givenId = call.replacesId != 0 ? call.replacesId : ++self->lastId_;
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", call.givenId));
      self->notifies_.push_back(std::move(call));
      self->changed_.notify_all();
    } else if (name == "CloseNotification") {
      guint32 id = 0;
      g_variant_get(parameters, "(u)", &id);
      {
        std::lock_guard held(self->mutex_);
        self->closes_.push_back(id);
      }
      g_dbus_method_invocation_return_value(invocation, nullptr);
      self->emit("NotificationClosed", g_variant_new("(uu)", id, 3u));
    } else {
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "kayit", "zelvora", "1", "1.2"));
    }
  }

  bool bodyMarkup_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* bus_ = nullptr;
  std::thread thread_;
  bool ownsName_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<NotifyCall> notifies_;
  std::vector<guint32> closes_;
  guint32 lastId_ = 0;
};

class FdoNotifierTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testBus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(testBus_);
    address_ = g_test_dbus_get_bus_address(testBus_);
  }
  void TearDown() override {
    g_test_dbus_down(testBus_);
    g_object_unref(testBus_);
  }

  FdoNotifier::Options options() const {
    return {.appName = "Zelvora", .appIcon = "com.zelvora.desktop", .desktopEntry = "com.zelvora.desktop",
            .busAddress = address_};
  }

  GTestDBus* testBus_ = nullptr;
  std::string address_;
};

TEST_F(FdoNotifierTest, ANoticeStaysUntilActedOnAndIsReplacedAndClosedByItsTag) {
  RecordingServer server(address_, /*bodyMarkup=*/true);
  ASSERT_TRUE(server.ownsName());
  FdoNotifier notifier(options());

  notifier.show({.id = "ntf_1", .title = "Gece yedeği başarısız", .body = "Logo <Muhasebe> & Şirket"});
  ASSERT_TRUE(server.waitForNotifies(1));
  const auto first = server.notifies()[0];
  EXPECT_EQ(first.appName, "Zelvora");
  EXPECT_EQ(first.replacesId, 0u);
  EXPECT_EQ(first.summary, "Gece yedeği başarısız");
  EXPECT_EQ(first.body, "Logo &lt;Muhasebe&gt; &amp; Şirket") << "a server that reads markup gets it escaped";
  EXPECT_EQ(first.urgency, 2);
  EXPECT_TRUE(first.resident);
  EXPECT_EQ(first.expireTimeout, 0) << "never expires";
  EXPECT_EQ(first.desktopEntry, "com.zelvora.desktop");
  ASSERT_FALSE(first.actions.empty());
  EXPECT_EQ(first.actions[0], "default");

  // Shown again under the same tag: it replaces the notice on screen.
  notifier.show({.id = "ntf_1", .title = "Gece yedeği başarısız", .body = "ikinci kez"});
  notifier.show({.id = "ntf_2", .title = "Depo dolu", .body = "Yer kalmadı."});
  ASSERT_TRUE(server.waitForNotifies(3));
  const auto calls = server.notifies();
  EXPECT_EQ(calls[1].replacesId, first.givenId);
  EXPECT_EQ(calls[2].replacesId, 0u);

  notifier.close("ntf_1");
  notifier.close("ntf_unknown");
  ASSERT_TRUE(notifier.flush(LIMIT));
  EXPECT_EQ(server.closes(), std::vector<guint32>{first.givenId});
}

TEST_F(FdoNotifierTest, AClickOnTheNoticeReachesTheHandlerWithItsTag) {
  RecordingServer server(address_, /*bodyMarkup=*/false);
  ASSERT_TRUE(server.ownsName());
  FdoNotifier notifier(options());
  std::mutex mutex;
  std::condition_variable clickedCv;
  std::vector<std::string> clicked;
  notifier.setClickHandler([&](const std::string& id) {
    // The handler may close the notice it was told of.
    notifier.close(id);
    std::lock_guard held(mutex);
    clicked.push_back(id);
    clickedCv.notify_all();
  });

  notifier.show({.id = "ntf_1", .title = "Gece yedeği başarısız", .body = "Logo <Muhasebe> & Şirket"});
  notifier.show({.id = "ntf_2", .title = "Depo dolu", .body = "Yer kalmadı."});
  ASSERT_TRUE(server.waitForNotifies(2));
  const auto calls = server.notifies();
  EXPECT_EQ(calls[0].body, "Logo <Muhasebe> & Şirket") << "plain text for a server without markup";

  // Another program's notice, then ours.
  server.emit("ActionInvoked", g_variant_new("(us)", 999u, "default"));
  server.emit("ActionInvoked", g_variant_new("(us)", calls[1].givenId, "default"));
  {
    std::unique_lock held(mutex);
    ASSERT_TRUE(clickedCv.wait_for(held, LIMIT, [&] { return !clicked.empty(); }));
  }
  ASSERT_TRUE(notifier.flush(LIMIT));
  {
    std::lock_guard held(mutex);
    EXPECT_EQ(clicked, std::vector<std::string>{"ntf_2"});
  }
  EXPECT_EQ(server.closes(), std::vector<guint32>{calls[1].givenId});

  // Dismissed on the server's side: the notifier forgets it, so showing it
  // again is a new notice and closing it asks nothing.
  server.emit("NotificationClosed", g_variant_new("(uu)", calls[0].givenId, 2u));
  ASSERT_TRUE(notifier.flush(LIMIT));
  notifier.close("ntf_1");
  notifier.show({.id = "ntf_1", .title = "Gece yedeği başarısız", .body = "yeniden"});
  ASSERT_TRUE(server.waitForNotifies(3));
  EXPECT_EQ(server.notifies()[2].replacesId, 0u);
  EXPECT_EQ(server.closes().size(), 1u);

  notifier.setClickHandler(nullptr);
  server.emit("ActionInvoked", g_variant_new("(us)", server.notifies()[2].givenId, "default"));
  ASSERT_TRUE(notifier.flush(LIMIT));
  std::lock_guard held(mutex);
  EXPECT_EQ(clicked.size(), 1u) << "no handler, no click";
}

TEST_F(FdoNotifierTest, WithoutANotificationServiceNothingIsShownAndNothingFails) {
  FdoNotifier onBusWithoutServer(options());
  onBusWithoutServer.show({.id = "ntf_1", .title = "Gece yedeği başarısız", .body = "x"});
  onBusWithoutServer.close("ntf_1");
  EXPECT_TRUE(onBusWithoutServer.flush(LIMIT));

  auto noBus = options();
  noBus.busAddress = "unix:path=/nonexistent/zelvora-bus";
  FdoNotifier withoutBus(noBus);
  withoutBus.show({.id = "ntf_1", .title = "Gece yedeği başarısız", .body = "x"});
  EXPECT_TRUE(withoutBus.flush(LIMIT));

  // A server that comes later is found by the next notice.
  RecordingServer server(address_, /*bodyMarkup=*/false);
  ASSERT_TRUE(server.ownsName());
  onBusWithoutServer.show({.id = "ntf_2", .title = "Depo dolu", .body = "Yer kalmadı."});
  ASSERT_TRUE(server.waitForNotifies(1));
  EXPECT_EQ(server.notifies()[0].summary, "Depo dolu");
}

// The whole road: the development service holds a critical notification, the
// poller shows it through the bus, the server clicks it, and the service has
// it read.
TEST_F(FdoNotifierTest, ANoticeClickedOnTheDesktopIsReadAtTheService) {
  if (!api::testing::ServiceProcess::program()) ZELVORA_SKIP_BY_HAND() << "zelvora-service is not built";
  api::testing::ServiceProcess service;
  ASSERT_TRUE(service.running()) << service.startupOutput();
  api::setApiBaseUrl(service.baseUrl());
  const std::string email = "masaustu@ornek.com.tr";
  ASSERT_TRUE(service.cli({"account", "create", "--email", email, "--password", "giris-parolasi-1"}));
  auto posted = service.cli({"notification", "create", "--email", email, "--priority", "critical", "--subject",
                             "Gece yedeği başarısız", "--body", "Logo klasörü okunamadı."});
  ASSERT_TRUE(posted);
  const auto id = api::testing::outputValue(*posted, "notification_id");
  session::AuthState session;
  ASSERT_TRUE(session::login(session, {.email = email, .password = base::SecretBytes::fromText("giris-parolasi-1")}));

  RecordingServer server(address_, /*bodyMarkup=*/true);
  ASSERT_TRUE(server.ownsName());
  auto notifier = std::make_shared<FdoNotifier>(options());
  base::ManualClock clock(std::chrono::system_clock::now());
  std::atomic<int> raised{0};
  notifications::DesktopNotificationsPoller poller(clock, notifier, [&] { ++raised; });
  poller.sessionChanged(session.accessToken());
  poller.frameShown(true);
  ASSERT_TRUE(server.waitForNotifies(1));
  const auto shown = server.notifies()[0];
  EXPECT_EQ(shown.summary, "Gece yedeği başarısız");

  server.emit("ActionInvoked", g_variant_new("(us)", shown.givenId, "default"));
  const auto unread = [&] {
    auto feed = api::listNotifications(session.accessToken().get(), 20, true);
    return feed ? (*feed)["data"].size() : 99u;
  };
  const auto end = std::chrono::steady_clock::now() + LIMIT;
  while (unread() != 0 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(unread(), 0u) << id << " is still unread";
  EXPECT_EQ(raised.load(), 1);
  ASSERT_TRUE(notifier->flush(LIMIT));
  EXPECT_EQ(server.closes(), std::vector<guint32>{shown.givenId});
  poller.stop();
  api::setApiBaseUrl(std::nullopt);
}

}  // namespace
}  // namespace zelvora::shell
