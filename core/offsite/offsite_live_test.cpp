// The offsite copy end to end: the development service (child process on
// loopback), the real engine (the build's bin/kopia) on temporary folders and
// a real S3-compatible server on loopback. A run that stored something is
// followed by a copy whose record the settings and the dashboard show; the
// secret key stays sealed on disk, out of every log and every command line; a
// copy that fails is a warning, never the run's failure; and a device that
// lost everything restores from the copy alone with the master password.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "base/testing/folder_contents.h"
#include "base/testing/read_file.h"
#include "core/api/api_fetch.h"
#include "core/figures/offsite_figure.h"
#include "core/flows/live_services.h"
#include "core/flows/setup_flow.h"
#include "core/flows/testing/live_account.h"
#include "core/flows/unlock_flow.h"
#include "core/kopia/executor.h"
#include "core/log/log_capture.h"
#include "core/offsite/offsite_syncer.h"
#include "core/offsite/testing/s3_server.h"
#include "core/runs/run_executor.h"
#include "core/runs/schedule_keeper.h"
#include "core/runs/send_limit.h"
#include "core/runs/vault_access.h"
#include "core/vault/repo_lifecycle.h"

namespace zelvora::offsite {
namespace {

namespace fs = std::filesystem;
using base::testing::folderContents;
using base::testing::writeNoise;
using nlohmann::json;
using namespace std::chrono_literals;

constexpr const char* ACCESS_KEY = "ofis-anahtar";
constexpr const char* SECRET_KEY = "Gizli/Anahtar+Ofis-2026-s3cr3t";
constexpr const char* BUCKET = "muhasebe-yedek";

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::minutes(3)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return done();
}

// Watches every process's command line while it runs: whether a copy was
// seen at all (and its line, arguments split by spaces), and whether any
// line ever held `secret`.
class CommandLineWatch {
 public:
  explicit CommandLineWatch(std::string secret) : secret_(std::move(secret)), thread_([this] { watch(); }) {}
  ~CommandLineWatch() { stop(); }
  void stop() {
    done_ = true;
    if (thread_.joinable()) thread_.join();
  }
  bool sawCopy() const { return sawCopy_; }
  bool sawSecret() const { return sawSecret_; }
  std::string copyLine() const {
    std::lock_guard lock(mutex_);
    return copyLine_;
  }

 private:
  void watch() {
    while (!done_) {
      for (const auto& entry : fs::directory_iterator("/proc", fs::directory_options::skip_permission_denied)) {
        const auto name = entry.path().filename().string();
        if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
        const auto line = base::testing::readFile(entry.path() / "cmdline");
        if (line.find("sync-to") != std::string::npos) {
          sawCopy_ = true;
          std::lock_guard lock(mutex_);
          copyLine_ = line;
          std::replace(copyLine_.begin(), copyLine_.end(), '\0', ' ');
        }
        if (line.find(secret_) != std::string::npos) sawSecret_ = true;
      }
      std::this_thread::sleep_for(2ms);
    }
  }
  std::string secret_;
  std::atomic<bool> done_{false};
  std::atomic<bool> sawCopy_{false};
  std::atomic<bool> sawSecret_{false};
  mutable std::mutex mutex_;
  std::string copyLine_;
  std::thread thread_;
};

class OffsiteLive : public flows::testing::LiveServiceTest {
 protected:
  OffsiteLive() : LiveServiceTest("offsite-live") {}

  static void SetUpTestSuite() {
    LiveServiceTest::SetUpTestSuite();
    s3_ = new testing::S3Server(ACCESS_KEY, SECRET_KEY, {BUCKET});
  }
  static void TearDownTestSuite() {
    LiveServiceTest::TearDownTestSuite();
    delete s3_;
    s3_ = nullptr;
  }

  void SetUp() override {
    LiveServiceTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(s3_->running()) << "the loopback S3 server did not start: " << s3_->startupOutput();
    name_ = testName_;
    useDataFolderInRoot();
    email_ = "offsite-" + name_ + "@ornek.com.tr";
    setUpAccount(email_, *session_, *vault_, kopia_);
    if (HasFatalFailure()) return;
    account_ = (*session_->account())["id"].get<std::string>();

    clock_ = std::make_shared<base::ManualClock>(std::chrono::floor<std::chrono::minutes>(std::chrono::system_clock::now()));
    auto channel = scheduler::makeEventChannel();
    state_ = std::make_shared<scheduler::SchedulerState>(channel.sender, clock_);
    executor_ = std::make_shared<runs::RunExecutor>(state_, kopia_, runs::vaultRepoAccess(vault_, session_),
                                                    runs::ExecutorOptions{.drills = false, .gate = gate_});
    syncer_ = std::make_shared<OffsiteSyncer>(
        kopia_, gate_, std::make_shared<base::SystemClock>(),
        SyncerHooks{.accountId = [this]() -> std::optional<std::string> { return account_; },
                    .repo = runs::vaultRepoAccess(vault_, session_),
                    .openSecret = [this](std::string_view sealed) -> base::Result<base::SecretBytes> {
                      base::Result<base::SecretBytes> opened = base::fail(base::Error::local(OFFSITE_VAULT_LOCKED, ""));
                      vault_->withSecrets([&](const base::SecretBytes* key, const base::SecretBytes*) {
                        if (key != nullptr) opened = openSecret(*key, sealed);
                      });
                      return opened;
                    },
                    .changed = {}});
    executor_->onFinished([this](const runs::FinishedRun& run) {
      syncer_->afterRun(run);
      std::lock_guard lock(mutex_);
      finished_.push_back(run);
    });
    std::string base = service_->baseUrl();
    if (base.ends_with("/v1")) base.resize(base.size() - 3);
    keeper_ = std::make_unique<runs::ScheduleKeeper>(
        state_, executor_,
        runs::KeeperHooks{.accessToken = [session = session_] { return session->accessToken(); },
                          .vaultReady = runs::vaultReady(vault_),
                          .baseUrl = [base] { return base; }});
  }

  void TearDown() override {
    keeper_.reset();
    if (executor_) executor_->stop();
    if (syncer_) syncer_->stop();
    LiveServiceTest::TearDown();
  }

  static base::SecretBytes secret(const char* text) { return base::SecretBytes::fromText(text); }

  OffsiteTarget target() const {
    // Each test has a folder of its own in the one bucket.
    return *validateTarget({.endpoint = s3_->endpoint(), .bucket = BUCKET, .region = "", .prefix = "ofis/" + name_,
                            .accessKeyId = ACCESS_KEY, .disableTls = true});
  }

  // The target as offsite_save keeps it: the secret sealed under the vault's key.
  void setTarget(const char* secretKey) {
    std::string sealed;
    vault_->withSecrets([&](const base::SecretBytes* key, const base::SecretBytes*) {
      sealed = *sealSecret(*key, secret(secretKey));
    });
    ASSERT_TRUE(saveTarget(account_, {target(), sealed, "2026-12-17T03:00:00.000Z"}));
  }

  // A folder job on a yearly schedule, with the scheduler holding the session.
  std::string folderJob(const fs::path& source, const json& bandwidth = nullptr) {
    json body{{"name", "Muhasebe"},
              {"type", "folder"},
              {"sources", json::array({{{"kind", "folder"}, {"path", source.string()}}})},
              {"schedule", {{"cron", "0 0 3 1 1 *"}, {"timezone", "Europe/Istanbul"}}}};
    if (!bandwidth.is_null()) body["bandwidth"] = bandwidth;
    api::ApiFetchOptions options{.method = api::Method::Post, .body = body, .accessToken = session_->accessToken().get()};
    auto reply = api::apiFetch("/backup-jobs", options);
    EXPECT_TRUE(reply);
    if (!reply) return {};
    const json& record = reply->contains("data") ? (*reply)["data"] : *reply;
    keeper_->refresh();
    EXPECT_TRUE(keeper_->waitSettled(60s));
    return record.value("id", std::string());
  }

  // "Run now", then the copy it asks for.
  runs::FinishedRun runAndCopy(const std::string& job) {
    std::size_t before = 0;
    {
      std::lock_guard lock(mutex_);
      before = finished_.size();
    }
    EXPECT_TRUE(executor_->start(job, runs::Trigger::Manual));
    EXPECT_TRUE(waitUntil([&] {
      std::lock_guard lock(mutex_);
      return finished_.size() > before;
    }));
    EXPECT_TRUE(syncer_->waitIdle(std::chrono::minutes(3)));
    std::lock_guard lock(mutex_);
    return finished_.back();
  }

  fs::path makeSource() {
    const fs::path source = root_ / "Muhasebe Arşivi";
    fs::create_directories(source / "2026 Ocak");
    std::ofstream(source / "2026 Ocak" / "KDV beyannamesi ÇĞİÖŞÜ.xml") << "<beyan tutar=\"12.500,00 ₺\"/>";
    writeNoise(source / "defter.bin", 768U * 1024U, 7);
    return source;
  }

  static inline testing::S3Server* s3_ = nullptr;
  std::string name_;
  std::string email_;
  std::string account_;
  std::shared_ptr<session::AuthState> session_ = std::make_shared<session::AuthState>();
  std::shared_ptr<vault::RepoState> vault_ = std::make_shared<vault::RepoState>();
  std::shared_ptr<const kopia::KopiaExecutor> kopia_ = *kopia::createSidecarExecutor(kopia::KOPIA_SIDECAR_NAME);
  std::shared_ptr<runs::RepositoryGate> gate_ = std::make_shared<runs::RepositoryGate>();
  std::shared_ptr<base::ManualClock> clock_;
  std::shared_ptr<scheduler::SchedulerState> state_;
  std::shared_ptr<runs::RunExecutor> executor_;
  std::shared_ptr<OffsiteSyncer> syncer_;
  std::unique_ptr<runs::ScheduleKeeper> keeper_;
  std::mutex mutex_;
  std::vector<runs::FinishedRun> finished_;
};

TEST_F(OffsiteLive, ARunIsFollowedByACopyWhoseSecretStaysInside) {
  log::LogCapture logs;
  const auto source = makeSource();
  const auto job = folderJob(source);
  ASSERT_FALSE(job.empty());
  setTarget(SECRET_KEY);

  CommandLineWatch watch(SECRET_KEY);
  const auto run = runAndCopy(job);
  watch.stop();
  EXPECT_EQ(run.outcome.status, runs::STATUS_SUCCESS) << run.outcome.errorCode << " " << run.outcome.errorMessage;
  EXPECT_TRUE(run.completed);

  const auto first = loadSyncRecord(account_);
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->ok) << first->errorCode << " " << first->errorMessage;
  EXPECT_EQ(first->trigger, "manual");
  EXPECT_GT(first->bytes, 700U * 1024U) << "the packs of the source's noise went";
  EXPECT_GT(first->objects, 2U);
  EXPECT_EQ(first->lastSuccessAt, first->at);
  const auto figure = figures::offsiteFigure({{"configured", true}, {"syncing", false}, {"last", first->toJson()}});
  EXPECT_EQ(figure["state"], "ok");
  EXPECT_EQ(figure["tone"], "ok");

  // The target holds everything the snapshots need.
  {
    auto password = vault_->cloneRepoPassword();
    const auto s3 = s3Config(target(), secret(SECRET_KEY));
    auto backend = kopia::buildBackendArgs(s3);
    std::vector<std::string> args{"--config-file", *vault_->configFile(), "repository", "verify-target"};
    args.insert(args.end(), backend->args.begin(), backend->args.end());
    args.emplace_back("--json");
    kopia::KopiaExecOptions options{.env = {}, .secretEnv = backend->secretEnv, .password = &*password};
    auto checked = kopia_->run(args, options);
    ASSERT_TRUE(checked) << checked.error().message << " " << checked.error().stderrText.value_or("");
    EXPECT_EQ(json::parse(checked->stdoutText)["complete"], true) << checked->stdoutText;
  }

  // A second run of unchanged data copies only the new snapshot's records.
  const auto again = runAndCopy(job);
  EXPECT_EQ(again.outcome.status, runs::STATUS_SUCCESS);
  const auto second = loadSyncRecord(account_);
  ASSERT_TRUE(second && second->ok);
  EXPECT_LT(second->bytes, first->bytes / 4);

  // The secret: sealed on disk, never in a log line, never on a command line.
  EXPECT_TRUE(watch.sawCopy()) << "the watch saw the copy's command line";
  EXPECT_EQ(watch.copyLine().find("--max-upload-speed"), std::string::npos) << "a job without a limit: none";
  EXPECT_FALSE(watch.sawSecret());
  const auto store = base::testing::readFile(root_ / "data" / "zelvora.json");
  EXPECT_NE(store.find("offsiteTarget." + account_), std::string::npos);
  EXPECT_EQ(store.find(SECRET_KEY), std::string::npos);
  EXPECT_GE(logs.count("offsite copy done"), 2U);
  EXPECT_TRUE(logs.linesWith(SECRET_KEY).empty());
}

TEST_F(OffsiteLive, TheCopyAfterARunKeepsToItsJobsLimit) {
  // The same limit in and out of office hours, so the hour the test runs at
  // does not matter here (which one applies when: the runs unit tests).
  const auto source = makeSource();
  const auto job = folderJob(source, {{"officeMbps", 16}, {"afterHoursMbps", 16}});
  ASSERT_FALSE(job.empty());
  setTarget(SECRET_KEY);

  CommandLineWatch watch(SECRET_KEY);
  const auto run = runAndCopy(job);
  watch.stop();
  ASSERT_EQ(run.outcome.status, runs::STATUS_SUCCESS) << run.outcome.errorCode << " " << run.outcome.errorMessage;
  EXPECT_EQ(run.sendLimitBytesPerSec, 2'000'000U);
  EXPECT_NE(watch.copyLine().find(" --max-upload-speed=2000000"), std::string::npos) << watch.copyLine();
  EXPECT_FALSE(watch.sawSecret());
  const auto record = loadSyncRecord(account_);
  ASSERT_TRUE(record && record->ok) << (record ? record->errorCode : "");
  EXPECT_GT(record->bytes, 700U * 1024U);

  // The run's log says the backup sent nothing and what the copy is held to.
  const auto& lines = run.outcome.log;
  EXPECT_NE(std::find(lines.begin(), lines.end(), std::string(runs::LOCAL_BACKUP_SENDS_NOTHING)), lines.end());
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.find("en fazla 16 Mbps (2000000 bayt/sn)") != l.npos; }),
            1);
}

TEST_F(OffsiteLive, AFailedCopyIsAWarningAndTheRunStaysSuccessful) {
  const auto source = makeSource();
  const auto job = folderJob(source);
  ASSERT_FALSE(job.empty());
  setTarget("yanlis-gizli-anahtar");

  const auto run = runAndCopy(job);
  EXPECT_EQ(run.outcome.status, runs::STATUS_SUCCESS);
  EXPECT_TRUE(run.completed);
  const auto runs = [&] {
    api::ApiFetchOptions options{.method = api::Method::Get, .accessToken = session_->accessToken().get()};
    return (*api::apiFetch("/backup-jobs/" + job + "/runs", options))["data"];
  }();
  ASSERT_EQ(runs.size(), 1U);
  EXPECT_EQ(runs[0]["status"], "success") << "the service was told the run succeeded";

  const auto record = loadSyncRecord(account_);
  ASSERT_TRUE(record);
  EXPECT_FALSE(record->ok);
  EXPECT_EQ(record->errorCode, OFFSITE_AUTH_FAILED) << record->errorMessage;
  EXPECT_EQ(record->failuresInRow, 1);
  EXPECT_TRUE(record->lastSuccessAt.empty());
  const auto figure = figures::offsiteFigure({{"configured", true}, {"syncing", false}, {"last", record->toJson()}});
  EXPECT_EQ(figure["state"], "failed");
  EXPECT_EQ(figure["tone"], "warn");
  EXPECT_EQ(figure["code"], OFFSITE_AUTH_FAILED);

  // The key put right: the next run's copy goes through and says so.
  setTarget(SECRET_KEY);
  runAndCopy(job);
  const auto mended = loadSyncRecord(account_);
  ASSERT_TRUE(mended && mended->ok) << (mended ? mended->errorCode : "");
  EXPECT_EQ(mended->failuresInRow, 0);
}

TEST_F(OffsiteLive, ANewDeviceRestoresFromTheCopyAlone) {
  const auto source = makeSource();
  const auto job = folderJob(source);
  ASSERT_FALSE(job.empty());
  setTarget(SECRET_KEY);
  const auto run = runAndCopy(job);
  ASSERT_EQ(run.outcome.snapshots.size(), 1U);
  const auto snapshotId = run.outcome.snapshots[0].kopiaId;
  ASSERT_TRUE(loadSyncRecord(account_)->ok);

  // The disk is gone: the local repository, the connection and the store.
  keeper_.reset();
  executor_->stop();
  syncer_->stop();
  fs::remove_all(root_ / "data");
  fs::create_directories(root_ / "new-device");
  ::setenv("ZELVORA_APP_DATA_DIR", (root_ / "new-device").c_str(), 1);

  // A new device: signed in, unlocked with the master password, no repository.
  auto session = std::make_shared<session::AuthState>();
  auto vault = std::make_shared<vault::RepoState>();
  auto services = flows::makeLiveFlowServices(*session, kopia_);
  flows::SetupFlow setup(services, *vault);
  setup.enter();
  auto signedIn = setup.signIn(email_, secret(flows::testing::LIVE_LOGIN_PASSWORD), "");
  ASSERT_TRUE(signedIn);
  EXPECT_EQ(signedIn->navigate, flows::Route::Dashboard) << "the account's key exists: the unlock view";
  base::SystemClock clock;
  flows::UnlockFlow unlock(services, *vault, clock);
  unlock.enter();
  auto unlocked = unlock.submit(secret(flows::testing::LIVE_MASTER_PASSWORD));
  ASSERT_TRUE(unlocked);
  ASSERT_EQ(unlocked->navigate, flows::Route::Setup) << "no repository here: the wizard's repository step";

  auto entered = setup.enter();
  ASSERT_TRUE(entered);
  ASSERT_EQ(entered->state.stage, flows::SetupStage::RepoInit);
  // A wrong secret key is the step's error, and nothing is remembered.
  auto refused = setup.restoreFromOffsite(target(), secret("yanlis-gizli-anahtar"));
  ASSERT_TRUE(refused);
  ASSERT_TRUE(refused->state.offsiteError);
  EXPECT_EQ(refused->state.offsiteError->code, OFFSITE_AUTH_FAILED);
  EXPECT_FALSE(vault::loadRepoConfigForAccount(account_));

  auto restored = setup.restoreFromOffsite(target(), secret(SECRET_KEY));
  ASSERT_TRUE(restored);
  ASSERT_FALSE(restored->state.offsiteError) << restored->state.offsiteError->code << " "
                                              << restored->state.offsiteError->message;
  EXPECT_EQ(restored->navigate, flows::Route::Dashboard);
  ASSERT_TRUE(vault->configFile());
  EXPECT_EQ(vault::loadRepoConfigForAccount(account_), vault->configFile());
  EXPECT_TRUE(loadTarget(account_)) << "the device goes on copying to the target";

  const fs::path into = root_ / "geri";
  auto password = vault->cloneRepoPassword();
  kopia::KopiaExecOptions options;
  options.password = &*password;
  auto done = kopia_->run({"--config-file", *vault->configFile(), "snapshot", "restore", snapshotId, into.string()},
                          options);
  ASSERT_TRUE(done) << done.error().message << " " << done.error().stderrText.value_or("");
  EXPECT_EQ(folderContents(into), folderContents(source));
}

}  // namespace
}  // namespace zelvora::offsite
