// The notifications poller against the development service (child process on
// loopback) with a controlled clock. The desktop's notification area is a
// recorder: a notification daemon is covered by the shell's own test over a
// private session bus.
#include "base/testing/skip_by_hand.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <vector>

#include "base/testing/refusing_port.h"
#include "core/api/api_fetch.h"
#include "core/api/notifications.h"
#include "core/api/testing/service_process.h"
#include "core/notifications/desktop_notifications_poller.h"
#include "core/session/login.h"

namespace zelvora::notifications {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

class RecordingNotifier final : public DesktopNotifier {
 public:
  void show(const DesktopNotice& notice) override {
    std::lock_guard held(mutex_);
    shown_.push_back(notice);
  }
  void close(const std::string& id) override {
    std::lock_guard held(mutex_);
    closed_.push_back(id);
  }
  void setClickHandler(ClickHandler handler) override {
    std::lock_guard held(handlerMutex_);
    handler_ = std::move(handler);
  }
  void click(const std::string& id) {
    std::lock_guard held(handlerMutex_);
    if (handler_) handler_(id);
  }
  // What was shown since the last call.
  std::vector<DesktopNotice> takeShown() {
    std::lock_guard held(mutex_);
    return std::exchange(shown_, {});
  }
  std::vector<std::string> takeClosed() {
    std::lock_guard held(mutex_);
    return std::exchange(closed_, {});
  }

 private:
  std::mutex mutex_;
  std::vector<DesktopNotice> shown_;
  std::vector<std::string> closed_;
  std::mutex handlerMutex_;  // the handler may show and close
  ClickHandler handler_;
};

std::set<std::string> idsOf(const std::vector<DesktopNotice>& notices) {
  std::set<std::string> ids;
  for (const auto& n : notices) ids.insert(n.id);
  return ids;
}

class NotificationsPollerLive : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (api::testing::ServiceProcess::program()) service_ = new api::testing::ServiceProcess();
  }
  static void TearDownTestSuite() {
    delete service_;
    service_ = nullptr;
  }

  void SetUp() override {
    if (service_ == nullptr) ZELVORA_SKIP_BY_HAND() << "zelvora-service is not built";
    ASSERT_TRUE(service_->running()) << service_->startupOutput();
    api::setApiBaseUrl(service_->baseUrl());
    email_ = std::string("bildirim-") + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
             "@ornek.com.tr";
    ASSERT_TRUE(service_->cli({"account", "create", "--email", email_, "--password", "giris-parolasi-1"}));
    signIn();
  }

  void TearDown() override {
    poller_.reset();
    api::setApiBaseUrl(std::nullopt);
  }

  void signIn() {
    auto signedIn = session::login(session_, {.email = email_, .password = base::SecretBytes::fromText("giris-parolasi-1")});
    ASSERT_TRUE(signedIn) << signedIn.error().message();
  }

  std::string post(const std::string& priority, const std::string& subject, const std::string& body) {
    auto posted = service_->cli({"notification", "create", "--email", email_, "--subject", subject, "--body", body,
                                 "--priority", priority});
    EXPECT_TRUE(posted);
    return posted ? api::testing::outputValue(*posted, "notification_id") : std::string();
  }

  // The signed-in frame: the poller reads at once.
  void showFrame() {
    poller_->sessionChanged(session_.accessToken());
    poller_->frameShown(true);
    settle();
  }
  // The worker waits for its next read: what the last change asked is done.
  void settle() { clock_.waitForSleepers(1); }
  void nextPoll() {
    clock_.advance(POLL_PERIOD);
    settle();
  }

  std::set<std::string> unreadIds() {
    auto feed = api::listNotifications(session_.accessToken().get(), 100, true);
    EXPECT_TRUE(feed) << feed.error().message();
    std::set<std::string> ids;
    if (feed) {
      for (const auto& n : (*feed)["data"]) ids.insert(n["id"].get<std::string>());
    }
    return ids;
  }

  static inline api::testing::ServiceProcess* service_ = nullptr;
  std::string email_;
  session::AuthState session_;
  base::ManualClock clock_{std::chrono::system_clock::now()};
  std::shared_ptr<RecordingNotifier> notifier_ = std::make_shared<RecordingNotifier>();
  int raised_ = 0;
  std::unique_ptr<DesktopNotificationsPoller> poller_ =
      std::make_unique<DesktopNotificationsPoller>(clock_, notifier_, [this] { ++raised_; });
};

TEST_F(NotificationsPollerLive, CriticalNotificationsReachTheDesktopOnceWarningsAndNoticesAreOnlySeen) {
  // Turkish letters are two bytes each: the cut counts characters.
  std::string longBody;
  for (int i = 0; i < 100; ++i) longBody += "ğüşıö";
  ASSERT_EQ(longBody.size(), 1000u);
  const auto first = post("critical", "Gece yedeği başarısız", "Logo klasörü okunamadı.");
  const auto second = post("critical", "Depo dolu", longBody);
  const auto third = post("critical", "Geri yükleme denemesi başarısız", "Deneme yedeği doğrulanamadı.");
  const auto warn = post("warn", "Kaçırılan yedekleme", "Bir görev zamanında çalışamadı.");
  const auto info = post("info", "Yeni sürüm", "Sürüm notları hazır.");

  showFrame();
  const auto shown = notifier_->takeShown();
  ASSERT_EQ(idsOf(shown), (std::set<std::string>{first, second, third}));
  for (const auto& notice : shown) {
    if (notice.id == first) {
      EXPECT_EQ(notice.title, "Gece yedeği başarısız");
      EXPECT_EQ(notice.body, "Logo klasörü okunamadı.");
    }
    if (notice.id == second) {
      std::string expected;
      for (int i = 0; i < 40; ++i) expected += "ğüşıö";
      EXPECT_EQ(notice.body, expected) << "the first 200 characters (400 bytes)";
    }
  }
  EXPECT_EQ(poller_->seen(), (std::set<std::string>{first, second, third, warn, info}));

  // Still unread a minute later: nothing is shown twice; a new one is.
  const auto fourth = post("critical", "Yedek alınamadı", "Disk bağlı değil.");
  nextPoll();
  const auto later = notifier_->takeShown();
  ASSERT_EQ(later.size(), 1u);
  EXPECT_EQ(later[0].id, fourth);
  nextPoll();
  EXPECT_TRUE(notifier_->takeShown().empty());
  EXPECT_EQ(unreadIds().size(), 6u) << "showing marks nothing read";
}

TEST_F(NotificationsPollerLive, AnUnreadCriticalOneIsShownAgainWhenTheFrameComesBack) {
  const auto id = post("critical", "Gece yedeği başarısız", "Logo klasörü okunamadı.");
  post("warn", "Kaçırılan yedekleme", "Bir görev zamanında çalışamadı.");
  showFrame();
  ASSERT_EQ(notifier_->takeShown().size(), 1u);

  // Locked and unlocked: the frame is shown afresh.
  poller_->frameShown(false);
  EXPECT_TRUE(poller_->seen().empty());
  poller_->frameShown(true);
  settle();
  ASSERT_EQ(idsOf(notifier_->takeShown()), std::set<std::string>{id});
  EXPECT_TRUE(notifier_->takeClosed().empty()) << "locking leaves the notice on the desktop";

  // Signed out: nothing is read while signed out, the notice leaves the
  // desktop with the account, and signing in shows it again.
  session_.clear();
  poller_->sessionChanged(session_.accessToken());
  settle();
  EXPECT_TRUE(poller_->seen().empty());
  EXPECT_EQ(notifier_->takeClosed(), std::vector<std::string>{id});
  nextPoll();
  EXPECT_TRUE(notifier_->takeShown().empty());
  signIn();
  poller_->sessionChanged(session_.accessToken());
  settle();
  EXPECT_EQ(idsOf(notifier_->takeShown()), std::set<std::string>{id});
}

TEST_F(NotificationsPollerLive, AClickRaisesTheWindowClosesTheNoticeAndMarksItRead) {
  const auto clickedId = post("critical", "Gece yedeği başarısız", "Logo klasörü okunamadı.");
  const auto otherId = post("critical", "Depo dolu", "Depoda yer kalmadı.");
  showFrame();
  ASSERT_EQ(notifier_->takeShown().size(), 2u);

  notifier_->click(clickedId);
  EXPECT_EQ(raised_, 1);
  EXPECT_EQ(notifier_->takeClosed(), std::vector<std::string>{clickedId});
  settle();
  EXPECT_EQ(unreadIds(), std::set<std::string>{otherId});

  // Read at the service, so a fresh showing of the frame brings only the other.
  poller_->frameShown(false);
  poller_->frameShown(true);
  settle();
  EXPECT_EQ(idsOf(notifier_->takeShown()), std::set<std::string>{otherId});
}

TEST_F(NotificationsPollerLive, ReadsOnlyWithTheFrameShownAndAtOnceWithANewToken) {
  const auto first = post("critical", "Gece yedeği başarısız", "Logo klasörü okunamadı.");
  // Signed in but the vault still locked: no frame, no reads.
  poller_->sessionChanged(session_.accessToken());
  settle();
  nextPoll();
  EXPECT_TRUE(poller_->seen().empty());
  EXPECT_TRUE(notifier_->takeShown().empty());

  poller_->frameShown(true);
  settle();
  ASSERT_EQ(idsOf(notifier_->takeShown()), std::set<std::string>{first});

  // A new token reads at once, without waiting for the minute; what was seen stays seen.
  const auto second = post("critical", "Depo dolu", "Depoda yer kalmadı.");
  signIn();
  poller_->sessionChanged(session_.accessToken());
  settle();
  EXPECT_EQ(idsOf(notifier_->takeShown()), std::set<std::string>{second});
}

TEST_F(NotificationsPollerLive, AFailedReadIsSkippedAndTheNextComesAMinuteLater) {
  const auto id = post("critical", "Gece yedeği başarısız", "Logo klasörü okunamadı.");
  base::testing::RefusingPort refusing;
  api::setApiBaseUrl(refusing.url() + "/v1");
  showFrame();
  EXPECT_TRUE(notifier_->takeShown().empty());
  EXPECT_TRUE(poller_->seen().empty());

  api::setApiBaseUrl(service_->baseUrl());
  clock_.advance(POLL_PERIOD - 1s);
  settle();
  EXPECT_TRUE(notifier_->takeShown().empty()) << "not before the minute is up";
  clock_.advance(1s);
  settle();
  EXPECT_EQ(idsOf(notifier_->takeShown()), std::set<std::string>{id});
}

}  // namespace
}  // namespace zelvora::notifications
