// Scheduled runs end to end: a set-up account on the development service
// (child process on loopback), the real engine (the build's bin/kopia) on
// temporary folders, and the scheduler driven by a controlled clock. A job
// scheduled every minute makes real snapshots whose counts the service and
// the engine agree on, restorable byte for byte, kept to the job's retention;
// failures complete as "failed" with their code; missed firings follow each
// job's policy; signing out stops everything.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "base/testing/folder_contents.h"
#include "base/testing/read_file.h"
#include "core/api/api_fetch.h"
#include "core/flows/live_services.h"
#include "core/flows/setup_flow.h"
#include "core/flows/testing/live_account.h"
#include "core/kopia/executor.h"
#include "core/runs/restore_drill.h"
#include "core/runs/run_executor.h"
#include "core/runs/schedule_keeper.h"
#include "core/runs/vault_access.h"
#include "core/scheduler/run_reporter.h"
#include "core/vault/repo_lifecycle.h"

namespace zelvora::runs {
namespace {

namespace fs = std::filesystem;
using base::testing::folderContents;
using base::testing::writeNoise;
using nlohmann::json;
using namespace std::chrono_literals;

// The longest the tests wait for any run or idle state; also waitUntil's default.
constexpr auto RUN_LIMIT = std::chrono::minutes(3);

// Polls every 5 ms until the deadline, then checks once more, so a condition met just as time runs
// out still counts.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = RUN_LIMIT) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return done();
}

// Sums the sizes of the regular files under root. The first test compares it before and after a
// retention change to see that maintenance freed space.
std::uintmax_t sizeOf(const fs::path& root) {
  std::uintmax_t total = 0;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    if (it->is_regular_file()) total += it->file_size();
  }
  return total;
}

class ScheduledRunsLive : public flows::testing::LiveServiceTest {
 protected:
  ScheduledRunsLive() : LiveServiceTest("runs-live") {}

  // Each test gets a set-up account and an unlocked vault, plus the scheduler, executor, run
  // reporter and schedule keeper wired together, all sharing one manual clock.
  void SetUp() override {
    LiveServiceTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    useDataFolderInRoot();
    // The account name carries the test's name, so each test works in an account of its own.
    setUpAccount("zamanli-" + testName_ + "@ornek.com.tr", *session_, *vault_, kopia_);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(vaultReady(vault_)());

    // The scheduler's clock starts at the whole minute before the service's
    // now, so a job created from here on has missed nothing.
    start_ = std::chrono::floor<std::chrono::minutes>(std::chrono::system_clock::now());
    // A ManualClock moves only when the test sets it, so every cron firing happens on purpose.
    clock_ = std::make_shared<base::ManualClock>(start_);
    auto channel = scheduler::makeEventChannel();
    state_ = std::make_shared<scheduler::SchedulerState>(channel.sender, clock_);
    // reclaimAtOnce lets maintenance after retention delete unused data at once. The repository
    // size check at the end of the first test depends on it.
    executor_ = std::make_shared<RunExecutor>(state_, kopia_, vaultRepoAccess(vault_, session_),
                                              ExecutorOptions{.reclaimAtOnce = true});
    // Set before anything can start a run, as the executor requires. The listener runs on each
    // run's own thread, hence the lock.
    executor_->onFinished([this](const FinishedRun& run) {
      std::lock_guard lock(mutex_);
      finished_.push_back(run);
    });
    // Firings from the scheduler's channel reach the executor as scheduled runs through
    // firingHandler.
    reporter_ = scheduler::RunReporter::start(state_, std::move(channel.receiver), firingHandler(executor_));
    std::string base = service_->baseUrl();
    // The base URL is handed on without "/v1", because the run's service calls add "/v1/..."
    // themselves.
    if (base.ends_with("/v1")) base.resize(base.size() - 3);
    keeper_ = std::make_unique<ScheduleKeeper>(
        state_, executor_,
        KeeperHooks{.accessToken = [session = session_] { return session->accessToken(); },
                    .vaultReady = vaultReady(vault_),
                    .baseUrl = [base] { return base; }});
  }

  // Teardown goes top down: first the keeper, then the reporter so no more firings arrive, then
  // the executor, which cancels runs still going. Only after that does the base class tear down.
  void TearDown() override {
    keeper_.reset();
    if (reporter_) reporter_->stop();
    if (executor_) executor_->stop();
    LiveServiceTest::TearDown();
  }

  // Calls the service as the signed-in user and unwraps "data" when it is an object. A failed call
  // is recorded as a test failure and yields null.
  json call(api::Method method, const std::string& path, std::optional<json> body = std::nullopt) {
    api::ApiFetchOptions options{.method = method, .body = std::move(body), .accessToken = session_->accessToken().get()};
    auto reply = api::apiFetch(path, options);
    EXPECT_TRUE(reply) << path << ": " << (reply ? "" : reply.error().code() + " " + reply.error().message());
    if (!reply) return json();
    return reply->contains("data") && (*reply)["data"].is_object() ? (*reply)["data"] : *reply;
  }

  std::string createJob(const std::string& name, const std::string& type, json sources, json schedule,
                        json retention = nullptr) {
    json body{{"name", name}, {"type", type}, {"sources", std::move(sources)}, {"schedule", std::move(schedule)}};
    if (!retention.is_null()) body["retention"] = std::move(retention);
    // An empty id means the job was not created; the callers assert on it.
    return call(api::Method::Post, "/backup-jobs", body).value("id", std::string());
  }

  json runsOf(const std::string& jobId) { return call(api::Method::Get, "/backup-jobs/" + jobId + "/runs")["data"]; }

  // Returns a copy taken under the lock, since runs append from their own threads.
  std::vector<FinishedRun> finished() {
    std::lock_guard lock(mutex_);
    return finished_;
  }
  bool waitForFinished(std::size_t n) {
    return waitUntil([&] { return finished().size() >= n; });
  }

  // The engine's own list of the source's snapshots.
  std::vector<json> engineSnapshots(const std::string& source) {
    // Lists the snapshots with the vault's config file and repository password, independently of
    // the executor, so the checks see what the engine really stored.
    auto password = vault_->cloneRepoPassword();
    kopia::KopiaExecOptions options;
    options.password = &*password;
    auto listed = kopia_->run({"--config-file", *vault_->configFile(), "snapshot", "list", source, "--json"}, options);
    EXPECT_TRUE(listed) << (listed ? "" : listed.error().message);
    std::vector<json> out;
    if (!listed) return out;
    for (const auto& s : json::parse(listed->stdoutText)) out.push_back(s);
    return out;
  }

  // The signed-in account's repository folder on disk, as the vault resolves it.
  fs::path repoFolder() {
    return vault::resolveRepoPaths((*session_->account())["id"].get<std::string>())->repoPath;
  }

  // Lets the cron thread reach its wait, then moves the clock.
  void setClock(base::Clock::time_point to) {
    clock_->waitForSleepers(1);
    clock_->set(to);
  }

  std::shared_ptr<session::AuthState> session_ = std::make_shared<session::AuthState>();
  std::shared_ptr<vault::RepoState> vault_ = std::make_shared<vault::RepoState>();
  std::shared_ptr<const kopia::KopiaExecutor> kopia_ = *kopia::createSidecarExecutor(kopia::KOPIA_SIDECAR_NAME);
  base::Clock::time_point start_;
  std::shared_ptr<base::ManualClock> clock_;
  std::shared_ptr<scheduler::SchedulerState> state_;
  std::shared_ptr<RunExecutor> executor_;
  std::unique_ptr<scheduler::RunReporter> reporter_;
  std::unique_ptr<ScheduleKeeper> keeper_;
  // Guards finished_.
  std::mutex mutex_;
  std::vector<FinishedRun> finished_;
};

TEST_F(ScheduledRunsLive, AJobEveryMinuteMakesSnapshotsTheServiceAndTheEngineCountAlike) {
  const fs::path source = root_ / "Muhasebe Arşivi";
  fs::create_directories(source / "2026 Ocak");
  std::ofstream(source / "2026 Ocak" / "KDV beyannamesi ÇĞİÖŞÜ.xml") << "<beyan tutar=\"12.500,00 ₺\"/>";
  // A six-field cron with seconds first fires at second 0 of every minute. keepLatest 2 should
  // leave the engine two snapshots after three runs.
  const auto job = createJob("Her dakika", "folder", json::array({{{"kind", "folder"}, {"path", source.string()}}}),
                             {{"cron", "0 * * * * *"}, {"timezone", "Europe/Istanbul"}}, {{"keepLatest", 2}});
  ASSERT_FALSE(job.empty());

  // The vault is unlocked and someone is signed in: the keeper starts and syncs.
  keeper_->refresh();
  // Waits until the keeper has started the scheduler and synced the job list.
  ASSERT_TRUE(keeper_->waitSettled(60s));
  ASSERT_TRUE(state_->running());
  ASSERT_EQ(state_->jobIds(), std::vector<std::string>{job});
  EXPECT_TRUE(finished().empty()) << "a job created after the clock's now missed nothing";

  // Three minutes pass; the data changes before each firing.
  for (std::uint32_t minute = 1; minute <= 3; ++minute) {
    // Writes 512 KiB of noise seeded with the minute, so each firing backs up changed data of the
    // same size.
    writeNoise(source / "defter.bin", 512U * 1024U, minute);
    // Moving the clock by exactly one whole minute gives one firing per step. Finished runs
    // accumulate, so after step n there are n of them.
    setClock(start_ + std::chrono::minutes(minute));
    ASSERT_TRUE(waitForFinished(minute)) << "firing " << minute;
    const auto run = finished().back();
    EXPECT_EQ(run.trigger, Trigger::Schedule);
    EXPECT_EQ(run.outcome.status, "success") << run.outcome.errorCode << " " << run.outcome.errorMessage;
    EXPECT_TRUE(run.completed);
    // The first scheduled run of the job is followed by its restore drill.
    EXPECT_EQ(run.drill.has_value(), minute == 1);
  }
  // The drill after the first run checked both files of the snapshot (the XML and defter.bin) and
  // restored both.
  const auto drill = call(api::Method::Get, "/backup-jobs/" + job)["metadata"][DRILL_METADATA_KEY];
  EXPECT_EQ(drill["passed"], true) << drill.dump();
  EXPECT_EQ(drill["checked"], 2);
  EXPECT_EQ(drill["verified"], 2);

  // The service's runs carry the engine's real counts.
  const auto runs = runsOf(job);
  ASSERT_EQ(runs.size(), 3U) << runs.dump();
  auto engine = engineSnapshots(source.string());
  ASSERT_EQ(engine.size(), 2U) << "keepLatest 2 forgot the first snapshot";
  for (const auto& run : runs) {
    EXPECT_EQ(run["status"], "success") << run.dump();
    EXPECT_EQ(run["triggered_by"], "schedule");
    EXPECT_EQ(run["file_count"], 2) << run.dump();
    // Every run read the same number of bytes: the XML is unchanged and defter.bin is rewritten at
    // the same size. So each run's bytes_processed equals the latest snapshot's total size, sent
    // as a decimal string.
    EXPECT_EQ(run["bytes_processed"], std::to_string(engine.back()["rootEntry"]["summ"]["size"].get<std::uint64_t>()));
    EXPECT_FALSE(run["snapshot_id"].is_null());
  }
  // Every snapshot the engine keeps is registered and active; the forgotten one is expired.
  const auto records = call(api::Method::Get, "/snapshots?limit=100")["data"];
  std::map<std::string, std::string> statusByKopiaId;
  for (const auto& r : records) statusByKopiaId[r["kopia_snapshot_id"]] = r["status"];
  // Keyed by kopia id: three distinct ids show that each run registered its own snapshot, and that
  // expiry changed a record's status without removing it.
  ASSERT_EQ(statusByKopiaId.size(), 3U) << records.dump();
  std::size_t active = 0;
  for (const auto& [id, status] : statusByKopiaId) active += status == "active" ? 1 : 0;
  EXPECT_EQ(active, engine.size());
  for (const auto& s : engine) EXPECT_EQ(statusByKopiaId[s["id"].get<std::string>()], "active");

  // The latest restores byte for byte.
  const fs::path target = root_ / "geri";
  {
    auto password = vault_->cloneRepoPassword();
    kopia::KopiaExecOptions options;
    options.password = &*password;
    ASSERT_TRUE(kopia_->run({"--config-file", *vault_->configFile(), "snapshot", "restore",
                             engine.back()["id"].get<std::string>(), target.string()},
                            options));
  }
  // folderContents compares the whole tree, so the non-ASCII names and the contents must both
  // survive the restore.
  EXPECT_EQ(folderContents(target), folderContents(source));

  // A tighter retention, "run now" on unchanged data: the repository shrinks.
  const auto before = sizeOf(repoFolder());
  call(api::Method::Patch, "/backup-jobs/" + job, json{{"retention", {{"keepLatest", 1}}}});
  // With keepLatest 1, retention after this run keeps only the new snapshot and forgets both older
  // ones. Maintenance then frees the data that only they used.
  ASSERT_TRUE(executor_->start(job, Trigger::Manual));
  // The three scheduled runs plus this one.
  ASSERT_TRUE(waitForFinished(4));
  EXPECT_EQ(finished().back().outcome.status, "success");
  EXPECT_EQ(engineSnapshots(source.string()).size(), 1U);
  EXPECT_LT(sizeOf(repoFolder()), before) << "maintenance reclaimed the forgotten snapshot's data";
}

TEST_F(ScheduledRunsLive, WhatCannotBeBackedUpFailsWithItsCodeAndADryRunWritesNothing) {
  const fs::path source = root_ / "Ofis";
  fs::create_directories(source);
  std::ofstream(source / "a.txt") << "bir";
  std::ofstream(source / "b.txt") << "iki dosya";
  // Daily at 22:00 and the clock never moves, so only the explicit starts below make runs.
  const json daily{{"cron", "0 0 22 * * *"}, {"timezone", "Europe/Istanbul"}};
  const auto folder = [](const fs::path& p) { return json::array({{{"kind", "folder"}, {"path", p.string()}}}); };
  const auto gone = createJob("Silinen klasör", "folder", folder(root_ / "artık yok"), daily);
  const auto database = createJob("Veritabanı", "database",
                                  json::array({{{"kind", "postgres"}, {"database", "defter"}}}), daily);
  const auto logo = createJob("Logo", "logo",
                              json::array({{{"kind", "logo_tiger"}, {"installPath", "C:\\Logo\\Tiger3"},
                                            {"database", "GO_ACME"}}}),
                              daily);
  const auto office = createJob("Ofis", "folder", folder(source), daily);
  keeper_->refresh();
  ASSERT_TRUE(keeper_->waitSettled(60s));

  struct Case {
    std::string job;
    Trigger trigger;
    const char* status;
    const char* code;
  };
  // The Logo case starts with Trigger::Schedule, so a scheduled trigger name is checked at the
  // service too. Unsupported or missing sources do not refuse the start; the run completes as
  // failed with its code.
  const Case cases[] = {
      {gone, Trigger::Manual, "failed", "SOURCE_MISSING"},
      {database, Trigger::Manual, "failed", "SOURCE_KIND_UNSUPPORTED"},
      {logo, Trigger::Schedule, "failed", "SOURCE_KIND_UNSUPPORTED"},
      {office, Trigger::DryRun, "success", nullptr},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    auto started = executor_->start(c.job, c.trigger);
    ASSERT_TRUE(started) << started.error().code;
    // Each case adds exactly one finished run, so after case i there are i + 1.
    ASSERT_TRUE(waitForFinished(i + 1));
    const auto runs = runsOf(c.job);
    ASSERT_EQ(runs.size(), 1U);
    EXPECT_EQ(runs[0]["status"], c.status) << runs[0].dump();
    EXPECT_EQ(runs[0]["triggered_by"], std::string(triggerName(c.trigger)));
    if (c.code != nullptr) {
      EXPECT_EQ(runs[0]["error_code"], c.code) << runs[0].dump();
      EXPECT_FALSE(runs[0]["error_message"].get<std::string>().empty());
    }
  }
  // The dry run counted the folder and wrote nothing.
  const auto dry = runsOf(office)[0];
  EXPECT_EQ(dry["file_count"], 2);
  // "bir" is 3 bytes and "iki dosya" is 9, which gives 12, sent as a string like every byte count.
  EXPECT_EQ(dry["bytes_processed"], "12");
  EXPECT_TRUE(engineSnapshots(source.string()).empty());

  // Runs of one job never overlap.
  ASSERT_TRUE(executor_->start(office, Trigger::Manual));
  const auto again = executor_->start(office, Trigger::Manual);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().code, JOB_RUN_BUSY);
  ASSERT_TRUE(executor_->waitIdle(RUN_LIMIT));
  // The dry run and this manual run; the refused start made no run.
  EXPECT_EQ(runsOf(office).size(), 2U);
  // Only the manual run wrote a snapshot.
  EXPECT_EQ(engineSnapshots(source.string()).size(), 1U);
}

TEST_F(ScheduledRunsLive, MissedFiringsFollowEachJobsPolicyOnceAndSleepDoesNotDoubleThem) {
  const fs::path source = root_ / "Belgeler";
  fs::create_directories(source);
  std::ofstream(source / "not.txt") << "kaçırılan";
  const auto folder = json::array({{{"kind", "folder"}, {"path", source.string()}}});
  // Hourly at minute 0; the three jobs differ only in their missedPolicy.
  const auto hourly = [](const char* policy) {
    return json{{"cron", "0 0 * * * *"}, {"timezone", "Europe/Istanbul"}, {"missedPolicy", policy}};
  };
  const auto onStartup = createJob("Açılışta", "folder", folder, hourly("run_on_startup"));
  const auto waitNext = createJob("Sonrakini bekle", "folder", folder, hourly("wait_next"));
  const auto notify = createJob("Bildir", "folder", folder, hourly("notify"));

  // The program was closed for two and a half hours.
  clock_->set(start_ + 150min);
  keeper_->refresh();
  ASSERT_TRUE(keeper_->waitSettled(60s));
  ASSERT_TRUE(executor_->waitIdle(RUN_LIMIT));
  EXPECT_EQ(runsOf(onStartup).size(), 1U) << "one catch-up, not one per missed hour";
  EXPECT_EQ(runsOf(onStartup)[0]["status"], "success");
  ASSERT_EQ(finished().size(), 1U);
  ASSERT_TRUE(finished()[0].drill) << "a scheduled run, the job's first: its drill follows";
  EXPECT_EQ((*finished()[0].drill)["passed"], true) << finished()[0].drill->dump();
  EXPECT_EQ((*finished()[0].drill)["verified"], 1) << "a one-file snapshot restores too";
  EXPECT_EQ(runsOf(waitNext).size(), 0U);
  EXPECT_EQ(runsOf(notify).size(), 0U);
  // The notify job raises one backup_missed notification naming the job, not one per missed hour.
  const auto notes = call(api::Method::Get, "/notifications")["data"];
  ASSERT_EQ(notes.size(), 1U) << notes.dump();
  EXPECT_EQ(notes[0]["kind"], "backup_missed");
  EXPECT_EQ(notes[0]["data"]["job_id"], notify);

  // A later sync (a job changed) catches nothing up again.
  keeper_->refresh();
  ASSERT_TRUE(keeper_->waitSettled(60s));
  ASSERT_TRUE(executor_->waitIdle(RUN_LIMIT));
  EXPECT_EQ(runsOf(onStartup).size(), 1U);
  EXPECT_EQ(call(api::Method::Get, "/notifications")["data"].size(), 1U);

  // The machine sleeps through three firings: each job runs once on waking.
  setClock(start_ + 150min + 3h);
  // The earlier catch-up plus one run for each of the three jobs.
  ASSERT_TRUE(waitForFinished(4));
  ASSERT_TRUE(executor_->waitIdle(RUN_LIMIT));
  // Waits for the cron thread to be asleep again, so no firing is still in flight when the counts
  // are read.
  clock_->waitForSleepers(1);
  EXPECT_EQ(runsOf(onStartup).size(), 2U);
  EXPECT_EQ(runsOf(waitNext).size(), 1U);
  EXPECT_EQ(runsOf(notify).size(), 1U);
}

TEST_F(ScheduledRunsLive, SigningOutStopsTheRunAndTheSchedulerAndDropsTheToken) {
  const fs::path source = root_ / "Büyük";
  fs::create_directories(source);
  // A 64 MiB file gives the engine enough work that the run is still in progress when the sign-out
  // below happens.
  writeNoise(source / "arşiv.bin", 64U * 1024U * 1024U, 7);
  const auto job = createJob("Büyük", "folder", json::array({{{"kind", "folder"}, {"path", source.string()}}}),
                             {{"cron", "0 0 22 * * *"}, {"timezone", "Europe/Istanbul"}});
  keeper_->refresh();
  ASSERT_TRUE(keeper_->waitSettled(60s));
  ASSERT_TRUE(state_->running());
  ASSERT_TRUE(state_->credentials());

  ASSERT_TRUE(executor_->start(job, Trigger::Manual));
  keeper_->sessionEnded();  // what a sign-out or another account does
  // sessionEnded returns only after the scheduler stopped, its credentials were dropped and the
  // run ended. That is why these checks need no waiting.
  EXPECT_FALSE(state_->running());
  EXPECT_FALSE(state_->credentials());
  EXPECT_TRUE(state_->jobIds().empty());
  EXPECT_FALSE(executor_->running(job)) << "the run ended with the session";
  const auto runs = runsOf(job);
  ASSERT_EQ(runs.size(), 1U);
  // The run still completed at the service as cancelled, and the engine kept no snapshot of it.
  EXPECT_EQ(runs[0]["status"], "cancelled") << runs[0].dump();
  EXPECT_TRUE(engineSnapshots(source.string()).empty());

  // Nothing starts a run or the scheduler again without a session.
  session_->clear();
  keeper_->refresh();
  ASSERT_TRUE(keeper_->waitSettled(60s));
  EXPECT_FALSE(state_->running());
  EXPECT_EQ(executor_->start(job, Trigger::Manual).error().code, NOT_SIGNED_IN);
}

TEST_F(ScheduledRunsLive, ADrillOverADamagedPackFailsNamingTheFileAndRaisesACriticalNotice) {
  const fs::path source = root_ / "Defterler";
  fs::create_directories(source / "2025");
  std::ofstream(source / "2025" / "yevmiye.txt") << "yevmiye defteri";
  std::ofstream(source / "kebir.txt") << "büyük defter";
  writeNoise(source / "2025" / "arşiv.bin", 4U * 1024U * 1024U, 3);
  const auto job = createJob("Defterler", "folder", json::array({{{"kind", "folder"}, {"path", source.string()}}}),
                             {{"cron", "0 0 22 * * *"}, {"timezone", "Europe/Istanbul"}});
  keeper_->refresh();
  ASSERT_TRUE(keeper_->waitSettled(60s));
  // A manual run makes the snapshot to drill, but being manual it gets no drill of its own.
  ASSERT_TRUE(executor_->start(job, Trigger::Manual));
  ASSERT_TRUE(waitForFinished(1));
  ASSERT_EQ(finished()[0].outcome.snapshots.size(), 1U);
  EXPECT_FALSE(finished()[0].drill) << "drills follow scheduled runs only";
  const auto snapshot = finished()[0].outcome.snapshots[0].kopiaId;
  auto repo = vaultRepoAccess(vault_, session_)();
  ASSERT_TRUE(repo);

  // Sound: every file restores.
  auto sound = runDrill(*kopia_, *repo, snapshot, root_);
  ASSERT_TRUE(sound) << sound.error().message;
  EXPECT_EQ(sound->checked, 3U);
  EXPECT_EQ(sound->verified, 3U);
  EXPECT_TRUE(sound->passed());

  // One byte flipped in the middle of the pack, inside the large file's data.
  fs::path pack;
  // Picks the largest pack file, the one most likely to hold the 4 MiB file's data.
  for (const auto& e : fs::recursive_directory_iterator(repoFolder() / "packs")) {
    if (e.is_regular_file() && (pack.empty() || e.file_size() > fs::file_size(pack))) pack = e.path();
  }
  ASSERT_FALSE(pack.empty());
  {
    // Reads the middle byte and writes it back with one bit flipped (XOR 0x20), so the pack's
    // content changes while its size stays the same.
    std::fstream f(pack, std::ios::in | std::ios::out | std::ios::binary);
    const auto middle = static_cast<std::streamoff>(fs::file_size(pack) / 2);
    f.seekg(middle);
    char c = 0;
    f.get(c);
    f.seekp(middle);
    f.put(static_cast<char>(c ^ 0x20));
  }
  auto damaged = runDrill(*kopia_, *repo, snapshot, root_);
  ASSERT_TRUE(damaged) << damaged.error().message;
  EXPECT_FALSE(damaged->passed());
  EXPECT_EQ(damaged->checked, 3U);
  // The two small files still verify; only the file whose data sat in the damaged pack fails, with
  // the code CORRUPT.
  EXPECT_EQ(damaged->verified, 2U);
  ASSERT_EQ(damaged->failures.size(), 1U);
  EXPECT_EQ(damaged->failures[0].path, "2025/arşiv.bin");
  EXPECT_EQ(damaged->failures[0].code, "CORRUPT") << damaged->failures[0].message;
  // The drill's temporary restore folder under root_ is removed even when the drill fails.
  for (const auto& e : fs::directory_iterator(root_)) {
    EXPECT_FALSE(e.path().filename().string().starts_with("zelvora-drill-")) << "the sample is deleted";
  }

  // A scheduled run's drill records the failure and raises a critical notice.
  ASSERT_TRUE(executor_->start(job, Trigger::Schedule));
  ASSERT_TRUE(waitForFinished(2));
  ASSERT_TRUE(finished()[1].drill);
  EXPECT_EQ((*finished()[1].drill)["passed"], false);
  const auto recorded = call(api::Method::Get, "/backup-jobs/" + job)["metadata"][DRILL_METADATA_KEY];
  EXPECT_EQ(recorded["failures"][0]["path"], "2025/arşiv.bin") << recorded.dump();
  const auto notes = call(api::Method::Get, "/notifications")["data"];
  // The failed drill raises exactly one notification, at critical priority.
  ASSERT_EQ(notes.size(), 1U) << notes.dump();
  EXPECT_EQ(notes[0]["priority"], "critical");
  EXPECT_EQ(notes[0]["kind"], "restore_drill_failed");
}

}  // namespace
}  // namespace zelvora::runs
