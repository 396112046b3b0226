// Restore requests in the core: the view's rules as tables, the two timed
// reads on a clock the test moves, and the restore after acceptance over a
// scripted engine (the real engine and service run in the browser flow).
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <set>

#include "base/testing/temp_dir.h"
#include "core/flows/flow_test_support.h"
#include "core/flows/restore_request_flow.h"
#include "core/flows/restore_request_polls.h"
#include "core/flows/restore_request_rules.h"
#include "core/kopia/testing/recording_executor.h"
#include "core/log/log_capture.h"

namespace zelvora::flows {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kopia::OutputStream;
using testing::waitUntil;

// --- Rules -------------------------------------------------------------------

TEST(RestoreRequestRules, ShortFormsCutsAndTheBadge) {
  // Ten characters is the longest identifier kept whole; eleven keep eight and gain the ellipsis.
  EXPECT_EQ(shortId("abcdefghij"), "abcdefghij");
  EXPECT_EQ(shortId("abcdefghijk"), "abcdefgh…");
  EXPECT_EQ(shortId("çğıöşüÇĞİÖ"), "çğıöşüÇĞİÖ");  // 10 characters, 20 bytes
  // Eleven two-byte letters are cut after eight characters, not eight bytes, so no letter is
  // split.
  EXPECT_EQ(shortId("çğıöşüÇĞİÖŞ"), "çğıöşüÇĞ…");
  EXPECT_EQ(shortId(""), "");

  // Eighty characters is the most a note keeps whole; 81 give 79 plus the ellipsis, 80 characters
  // in all.
  const std::string eighty(80, 'n');
  EXPECT_EQ(cutNote(eighty), eighty);
  EXPECT_EQ(cutNote(eighty + "x"), std::string(79, 'n') + "…");
  // The same cut over a two-byte letter: 81 of them keep 79, showing that the limit counts
  // characters.
  std::string turkish;
  for (int i = 0; i < 81; ++i) turkish += "ş";
  std::string turkishCut;
  for (int i = 0; i < 79; ++i) turkishCut += "ş";
  EXPECT_EQ(cutNote(turkish), turkishCut + "…");
  // An absent note and an empty one both draw the dash.
  EXPECT_EQ(cutNote(std::nullopt), "—");
  EXPECT_EQ(cutNote(std::string()), "—");

  // Negative counts draw like 0, with no badge; 100 is the first count shown as 99+.
  const std::pair<std::int64_t, const char*> badges[] = {{0, ""}, {1, "1"}, {99, "99"}, {100, "99+"}, {-3, ""}};
  for (const auto& [count, text] : badges) EXPECT_EQ(pendingBadge(count), text) << count;
}

TEST(RestoreRequestRules, AnswersRejectionsNeedAReasonAndAnEmptyNoteIsNull) {
  // Each row gives a status and notes, then the expected valid and hint flags. An empty rejection
  // is invalid yet shows no hint, since the hint needs 1 to 4 trimmed characters.
  const struct {
    const char* status;
    std::string notes;
    bool valid;
    bool notesRequired;
  } cases[] = {
      {"accepted", "", true, false},
      {"accepted", "   ", true, false},
      {"rejected", "", false, false},
      {"rejected", "  abcd  ", false, true},
      {"rejected", "  abcde  ", true, false},
      {"rejected", "şğüöç", true, false},  // five characters in ten bytes
      {"rejected", "\t\n a \n", false, true},
      {"pending", "whatever", false, false},
  };
  for (const auto& c : cases) {
    const auto check = checkAnswer(c.status, c.notes);
    EXPECT_EQ(check.valid, c.valid) << c.status << " [" << c.notes << "]";
    EXPECT_EQ(check.notesRequired, c.notesRequired) << c.status << " [" << c.notes << "]";
  }

  // Whitespace-only notes go out as null, and a rejection's reason is sent trimmed, trailing
  // newline included.
  EXPECT_EQ(*answerBody("accepted", "  "), (nlohmann::json{{"status", "accepted"}, {"notes", nullptr}}));
  EXPECT_EQ(*answerBody("rejected", "  abcde \n"), (nlohmann::json{{"status", "rejected"}, {"notes", "abcde"}}));
  // A four-character reason fails with the notes code, not with INVALID_ARGUMENT as a bad status
  // does.
  EXPECT_EQ(answerBody("rejected", " abcd ").error().code, RESTORE_REQUEST_NOTES_REQUIRED);
  EXPECT_EQ(answerBody("completed", "").error().code, "INVALID_ARGUMENT");
  // 500 two-byte characters (1000 bytes) pass and one more fails, so the limit counts characters.
  std::string long500;
  for (int i = 0; i < 500; ++i) long500 += "ı";
  EXPECT_TRUE(answerBody("accepted", long500));
  EXPECT_EQ(answerBody("accepted", long500 + "ı").error().code, "INVALID_ARGUMENT");
}

TEST(RestoreRequestRules, FiguresFollowTheListedRows) {
  // The figures are taken at a fixed now so the 24-hour boundary rows are exact.
  const auto now = *readTimeStamp("2026-03-10T12:00:00Z");
  const auto row = [](const char* status, const char* at) {
    return nlohmann::json{{"status", status}, {"requested_at", at}};
  };
  const nlohmann::json all = {
      row("pending", "2026-03-10T11:00:00Z"),
      row("pending", "2026-03-09T12:00:00.000Z"),       // exactly 24 hours before: counted
      row("pending", "2026-03-09T11:59:59.999Z"),       // a millisecond more: not
      row("accepted", "2026-03-10T14:30:00+03:00"),     // 11:30 UTC
      row("completed", "dün"),                          // unreadable: not in the last 24 hours
      row("rejected", "2026-03-01T00:00:00Z"),
  };
  // There are three pending rows. last24h is 3: the 11:00 row, the exactly-24-hours row and the
  // accepted row at 11:30 UTC count; the row a millisecond older, the unreadable one and the March
  // 1 one do not.
  EXPECT_EQ(figuresOf(all, now), (RequestFigures{.pending = 3, .last24h = 3, .accepted = 1, .completed = 1}));
  // A "rejected" filter lists no pending request, so the pending figure is 0.
  EXPECT_EQ(figuresOf(nlohmann::json::array({all[5]}), now),
            (RequestFigures{.pending = 0, .last24h = 0, .accepted = 0, .completed = 0}));
}

TEST(RestoreRequestRules, AFailedRestoreReadsCodeExitAndMessage) {
  // Code and exit come first even when the message already carries an exit of its own, so "(exit
  // 1)" shows twice.
  EXPECT_EQ(restoreFailureMessage("KOPIA_RESTORE_FAILED", 1, "Kopia restore başarısız (exit 1)"),
            "KOPIA_RESTORE_FAILED (exit 1): Kopia restore başarısız (exit 1)");
  // With no exit code known, nothing stands between the code and the colon.
  EXPECT_EQ(restoreFailureMessage("KOPIA_RESTORE_SPAWN", std::nullopt, "Kopia spawn hatası: yok"),
            "KOPIA_RESTORE_SPAWN: Kopia spawn hatası: yok");
  // An empty code gives the message alone.
  EXPECT_EQ(restoreFailureMessage("", std::nullopt, "bağlantı koptu"), "bağlantı koptu");
}

TEST(RestoreRequestRules, RowsCarryCamelCaseAndShortForms) {
  // A null device_id is not a string, so deviceId is null and deviceShort is the dash.
  const auto row = requestRow({{"id", "rr_1"}, {"snapshot_id", "0123456789abcdef"}, {"device_id", nullptr},
                               {"notes", "kısa"}, {"status", "pending"}, {"requested_at", "2026-03-10T11:00:00Z"}});
  EXPECT_EQ(row["snapshotId"], "0123456789abcdef");
  // Sixteen characters keep their first eight and gain the ellipsis.
  EXPECT_EQ(row["snapshotShort"], "01234567…");
  EXPECT_EQ(row["deviceShort"], "—");
  EXPECT_EQ(row["deviceId"], nullptr);
  EXPECT_EQ(row["notesCut"], "kısa");
  EXPECT_EQ(row["requestedAt"], "2026-03-10T11:00:00Z");
}

// --- Polls -------------------------------------------------------------------

struct CountReads {
  // A scripted count reader shared by the poll worker and the test; its mutex and condition
  // variable let the test watch reads start and hold them open.
  std::mutex mutex;
  std::condition_variable changed;
  int reads = 0;
  int inFlight = 0;
  // The highest number of reads in flight together; it stays 1 when reads never overlap.
  int mostAtOnce = 0;
  bool hold = false;  // a read waits until released
  std::int64_t answer = 0;
  std::vector<std::int64_t> told;

  // Counts the read and marks it in flight before waiting, and notifies so a test waiting on
  // inFlight wakes; while hold is set, the worker blocks here.
  base::Result<std::int64_t> read() {
    std::unique_lock lock(mutex);
    ++reads;
    mostAtOnce = std::max(mostAtOnce, ++inFlight);
    changed.notify_all();
    changed.wait(lock, [&] { return !hold; });
    --inFlight;
    return answer;
  }
  // Records each count the sink receives, in order, including the worker's first 0.
  void tell(std::int64_t count) {
    std::lock_guard lock(mutex);
    told.push_back(count);
    changed.notify_all();
  }
  int readCount() {
    std::lock_guard lock(mutex);
    return reads;
  }
  std::vector<std::int64_t> toldCounts() {
    std::lock_guard lock(mutex);
    return told;
  }
};

TEST(RestoreRequestPolls, CountsEveryMinuteWhileSignedInAndStopsAtSignOut) {
  // ManualClock moves only when advanced. waitForSleepers(1) waits until the worker is blocked on
  // it, so each check runs after the worker has settled.
  base::ManualClock clock;
  CountReads reads;
  std::atomic<int> listsDue{0};
  RestoreRequestPolls polls(
      clock, [&] { return reads.read(); }, [&](std::int64_t c) { reads.tell(c); }, [&] { ++listsDue; });
  // The worker starts with no count told, so its first pass tells 0; toldCounts therefore begins
  // with 0.
  clock.waitForSleepers(1);
  EXPECT_EQ(reads.readCount(), 0);  // signed out: nothing read
  EXPECT_EQ(polls.count(), 0);

  reads.answer = 100;
  // Signing in makes the count due at once, so the first read returns 100 without the clock
  // moving.
  polls.sessionChanged(true);
  ASSERT_TRUE(waitUntil([&] { return polls.count() == 100; }));
  clock.waitForSleepers(1);
  // The next read is due 60 seconds after the first one ended; at 59 seconds nothing more is read.
  clock.advance(59s);
  clock.waitForSleepers(1);
  EXPECT_EQ(reads.readCount(), 1);
  reads.answer = 3;
  clock.advance(1s);
  ASSERT_TRUE(waitUntil([&] { return polls.count() == 3; }));
  EXPECT_EQ(reads.readCount(), 2);

  // The view shown: its lists are due every 30 seconds, the count keeps its minute.
  polls.viewShown(true);
  clock.waitForSleepers(1);
  // The view appeared at 60 seconds, so the lists are due at 90 and the next count at 120.
  clock.advance(30s);
  clock.waitForSleepers(1);
  EXPECT_EQ(listsDue, 1);
  EXPECT_EQ(reads.readCount(), 2);
  // At 120 seconds both are due: the count is read first, then the lists are signalled.
  clock.advance(30s);
  clock.waitForSleepers(1);
  EXPECT_EQ(listsDue, 2);
  EXPECT_EQ(reads.readCount(), 3);
  polls.viewShown(false);

  // Signing out sets the count to 0, which the worker tells; the 10 minutes after bring neither a
  // read nor a list signal.
  polls.sessionChanged(false);
  ASSERT_TRUE(waitUntil([&] { return polls.count() == 0 && reads.toldCounts().back() == 0; }));
  clock.waitForSleepers(1);
  clock.advance(10min);
  clock.waitForSleepers(1);
  EXPECT_EQ(reads.readCount(), 3);
  EXPECT_EQ(listsDue, 2);
  // 0 from the worker's first pass, 100 and 3 from the reads, and 0 from signing out.
  EXPECT_EQ(reads.toldCounts(), (std::vector<std::int64_t>{0, 100, 3, 0}));
}

TEST(RestoreRequestPolls, ASlowReadIsNeverOverlappedAndAnAnswerAfterSignOutIsDropped) {
  base::ManualClock clock;
  CountReads reads;
  RestoreRequestPolls polls(clock, [&] { return reads.read(); }, [&](std::int64_t c) { reads.tell(c); }, [] {});
  // hold keeps the first read blocked inside the reader, so time can pass while it is in flight.
  reads.hold = true;
  reads.answer = 7;
  polls.sessionChanged(true);
  {
    std::unique_lock lock(reads.mutex);
    // Waits until the worker is inside the read before moving the clock.
    reads.changed.wait(lock, [&] { return reads.inFlight == 1; });
  }
  // Five minutes pass while the service does not answer.
  for (int i = 0; i < 5; ++i) clock.advance(60s);
  // Signing out during the read bumps the session, so the 7 the read returns is dropped.
  polls.sessionChanged(false);
  {
    std::lock_guard lock(reads.mutex);
    reads.hold = false;
    reads.changed.notify_all();
  }
  // Once released, the worker finishes the stale read and goes back to sleep.
  clock.waitForSleepers(1);
  EXPECT_EQ(reads.readCount(), 1);
  // Five overdue minutes still led to a single read, because the worker does one thing at a time.
  EXPECT_EQ(reads.mostAtOnce, 1);
  EXPECT_EQ(polls.count(), 0);  // the late 7 belonged to the ended session

  // Signing in again reads at once; hold is off now, so 7 arrives.
  polls.sessionChanged(true);
  ASSERT_TRUE(waitUntil([&] { return polls.count() == 7; }));
  EXPECT_EQ(reads.mostAtOnce, 1);
}

// --- The restore after acceptance ------------------------------------------------

// An engine whose restores run until the test releases them (or a cancel
// stops them), then verify clean.
class GatedEngine final : public kopia::KopiaExecutor {
 public:
  // Plain runs succeed with an empty result; only streamed commands are gated.
  std::expected<kopia::KopiaExecResult, kopia::KopiaError> run(const std::vector<std::string>&,
                                                               const kopia::KopiaExecOptions&) const override {
    return kopia::KopiaExecResult{};
  }
  std::expected<void, kopia::KopiaError> stream(const std::vector<std::string>& args,
                                                const kopia::KopiaExecOptions& options,
                                                const kopia::KopiaChunkHandler& onChunk) const override {
    // Arguments are read by position: index 3 marks a verify, which is answered with a report
    // listing no problems.
    if (args.at(3) == "verify") {
      onChunk(OutputStream::Stdout, R"({"files":0,"verified":0,"problems":[]})");
      return {};
    }
    // Index 4 is the key the test waits on and releases by; the tests pass snapshot identifiers
    // there.
    const std::string id = args.at(4);
    // One progress line with a percentage, then one without, so the banner can be shown to keep
    // the last percentage.
    onChunk(OutputStream::Stderr, "1.0 MB / 8.0 MB (12.5%) 1.0 MB/s | 1/8 files | Ocak/a.xml");
    onChunk(OutputStream::Stderr, "Restoring…");
    {
      // Marks the key running before the wait so waitRunning can return.
      std::lock_guard lock(mutex_);
      running_.insert(id);
      changed_.notify_all();
    }
    // A cancel must wake the wait below. Taking the mutex before notifying keeps the wake-up from
    // landing between the predicate check and the wait.
    const auto onCancel = options.cancel->onCancel([this] {
      std::lock_guard held(mutex_);
      changed_.notify_all();
    });
    std::unique_lock lock(mutex_);
    // Ends when this key is released or the cancel token fires, the latter when the flow is
    // destroyed with restores running.
    changed_.wait(lock, [&] { return released_.contains(id) || options.cancel->cancelled(); });
    options.cancel->removeCallback(onCancel);
    // A cancel without a release fails with the cancelled code.
    if (!released_.contains(id)) return std::unexpected(kopia::KopiaError::make(kopia::KOPIA_CANCELLED, "iptal"));
    return {};
  }
  void waitRunning(const std::string& id) const {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return running_.contains(id); });
  }
  void release(const std::string& id) const {
    std::lock_guard lock(mutex_);
    released_.insert(id);
    changed_.notify_all();
  }

 private:
  // Mutable because the executor's methods are const and the gate state changes through them.
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  mutable std::set<std::string> running_;
  mutable std::set<std::string> released_;
};

// Records each completion call; when failWith is set, every call fails with that refusal.
struct Completions {
  std::mutex mutex;
  std::vector<std::pair<std::string, nlohmann::json>> calls;
  std::optional<api::ApiFailure> failWith;
  // Bumped by the flow's onReported callback in the tests that pass one.
  std::atomic<int> reported{0};

  CompleteRequestCall call() {
    return [this](const std::string& id, const nlohmann::json& body) -> ApiResult<nlohmann::json> {
      std::lock_guard lock(mutex);
      calls.emplace_back(id, body);
      if (failWith) return std::unexpected(*failWith);
      return nlohmann::json{{"id", id}, {"status", "completed"}};
    };
  }
  std::size_t count() {
    std::lock_guard lock(mutex);
    return calls.size();
  }
};

// The smallest record accepted() starts from: id, snapshot and the accepted status.
nlohmann::json acceptedRecord(const std::string& id, const std::string& snapshot) {
  return {{"id", id}, {"snapshot_id", snapshot}, {"status", "accepted"}};
}

class RequestRestore : public ::testing::Test {
 protected:
  // Sets a key, a password and a config file, which the flow takes as an unlocked repository;
  // tests that skip this see it locked.
  void unlock() {
    ASSERT_TRUE(vault_.setMasterKey(base::SecretBytes::copyOf(std::vector<std::uint8_t>(32, 7)),
                                    base::SecretBytes::fromText("depo parolası")));
    vault_.setConfigFile(dir_.str("acc.config"));
  }
  // Creates the folder under the temporary directory, so the restore has an existing target.
  std::string folder(const char* name) {
    const auto path = dir_.path() / name;
    fs::create_directories(path);
    return path.string();
  }
  RestoreRequestState bannerOf(RestoreRequestFlow& flow) { return flow.state().state; }

  base::testing::TempDir dir_;
  vault::RepoState vault_;
  // The flow tests run on the real clock; only the polls need a manual one.
  base::SystemClock clock_;
  Completions completions_;
};

TEST_F(RequestRestore, ALockedRepositoryFailsTheFlowAndTheRequestStaysAccepted) {
  // A recording engine, so an empty record of calls shows that nothing ran.
  auto engine = std::make_shared<kopia::testing::RecordingExecutor>();
  RestoreRequestFlow flow(vault_, engine, clock_, completions_.call());
  const auto reply = flow.accepted(acceptedRecord("rr_1", "k0123456789abcdef"));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->state.phase, RequestRestorePhase::Failed);
  EXPECT_EQ(reply->state.error, ErrorRef::ofKey("desktop.restoreRequests.restoreFlow.repoLocked"));
  // A failed acceptance leaves no request starting, so a folder answer is refused.
  EXPECT_EQ(flow.folder("rr_1", folder("hedef")).error().code, FLOW_WRONG_STEP);
  EXPECT_TRUE(engine->recordedCalls().empty());
  EXPECT_EQ(completions_.count(), 0U);
  // Only an accepted record starts anything.
  EXPECT_EQ(flow.accepted({{"id", "rr_2"}, {"snapshot_id", "k1"}, {"status", "rejected"}}).error().code,
            FLOW_WRONG_STEP);
}

TEST_F(RequestRestore, ACancelledDialogRunsNothing) {
  unlock();
  auto engine = std::make_shared<kopia::testing::RecordingExecutor>();
  RestoreRequestFlow flow(vault_, engine, clock_, completions_.call());
  EXPECT_EQ(flow.accepted(acceptedRecord("rr_1", "k0123456789abcdef"))->state.phase, RequestRestorePhase::Starting);
  // An answer for another request is refused and leaves rr_1 starting.
  EXPECT_EQ(flow.folder("rr_other", std::nullopt).error().code, FLOW_WRONG_STEP);
  // A cancelled dialog moves to cancelled and the engine is never called.
  EXPECT_EQ(flow.folder("rr_1", std::nullopt)->state.phase, RequestRestorePhase::Cancelled);
  EXPECT_TRUE(engine->recordedCalls().empty());
  // Closing the banner after a cancel returns it to idle.
  EXPECT_EQ(flow.dismiss()->state.phase, RequestRestorePhase::Idle);
}

TEST_F(RequestRestore, AnEngineExitOfOneFailsWithCodeExitAndMessageAndReportsNothing) {
  unlock();
  auto engine = std::make_shared<kopia::testing::RecordingExecutor>();
  // The engine error carries its exec code and exit 1. The expected banner text has a
  // restore-failure code, the same exit and a restore message, in restoreFailureMessage's form.
  auto died = kopia::KopiaError::make(kopia::KOPIA_EXEC_FAILED, "Kopia sidecar başarısız");
  died.exitCode = 1;
  engine->scripts.push_back({.chunks = {{OutputStream::Stderr, "ERROR: snapshot not found"}},
                             .untilCancelled = false,
                             .outcome = std::unexpected(died)});
  RestoreRequestFlow flow(vault_, engine, clock_, completions_.call());
  ASSERT_TRUE(flow.accepted(acceptedRecord("rr_1", "k0123456789abcdef")));
  ASSERT_TRUE(flow.folder("rr_1", folder("hedef")));
  ASSERT_TRUE(waitUntil([&] { return bannerOf(flow).phase == RequestRestorePhase::Failed; }));
  EXPECT_EQ(bannerOf(flow).error,
            ErrorRef::ofText("KOPIA_RESTORE_FAILED (exit 1): Kopia restore başarısız (exit 1)"));
  // A failed restore makes no completion call.
  EXPECT_EQ(completions_.count(), 0U);
}

TEST_F(RequestRestore, APercentStaysAndASecondAcceptanceTakesTheBannerWhileBothComplete) {
  unlock();
  auto engine = std::make_shared<GatedEngine>();
  testing::EventLog pushed;
  // onReported counts the reports the service took; pushed records every state the flow sends.
  RestoreRequestFlow flow(vault_, engine, clock_, completions_.call(), [&] { ++completions_.reported; },
                          pushed.sink());
  const std::string first = folder("birinci");
  const std::string second = folder("ikinci");
  ASSERT_TRUE(flow.accepted(acceptedRecord("rr_1", "k1111111111111111")));
  ASSERT_EQ(flow.folder("rr_1", first)->state.phase, RequestRestorePhase::Running);
  // Waits until the first restore is blocked in the gate before looking at its progress.
  engine->waitRunning("k1111111111111111");
  // "(12.5%)" then a line without a percentage: 12.5 stays.
  ASSERT_TRUE(waitUntil([&] { return bannerOf(flow).percent == 12.5; }));
  EXPECT_EQ(bannerOf(flow).stage, "restoring");
  EXPECT_EQ(bannerOf(flow).targetDir, first);

  // Closing the banner hides the run, not stops it; a second request takes the banner.
  EXPECT_EQ(flow.dismiss()->state.phase, RequestRestorePhase::Idle);
  // The banner was idle after dismiss, so the second acceptance takes it with its own request.
  ASSERT_EQ(flow.accepted(acceptedRecord("rr_2", "k2222222222222222"))->state.phase, RequestRestorePhase::Starting);
  ASSERT_TRUE(flow.folder("rr_2", second));
  engine->waitRunning("k2222222222222222");

  // Releasing the first restore completes and reports it, yet the banner keeps following rr_2.
  engine->release("k1111111111111111");
  ASSERT_TRUE(waitUntil([&] { return completions_.reported == 1; }));
  EXPECT_EQ(bannerOf(flow).phase, RequestRestorePhase::Running);  // still the second one's
  EXPECT_EQ(bannerOf(flow).requestId, "rr_2");

  // Only the second restore's end reaches the banner.
  engine->release("k2222222222222222");
  ASSERT_TRUE(waitUntil([&] { return completions_.reported == 2; }));
  const auto done = bannerOf(flow);
  EXPECT_EQ(done.phase, RequestRestorePhase::Completed);
  EXPECT_EQ(done.snapshotId, "k2222222222222222");
  EXPECT_EQ(done.targetDir, second);
  // calls is read under the recorder's mutex; both reports arrive in release order, each with its
  // own folder and an integer duration.
  std::lock_guard lock(completions_.mutex);
  ASSERT_EQ(completions_.calls.size(), 2U);
  EXPECT_EQ(completions_.calls[0].first, "rr_1");
  EXPECT_EQ(completions_.calls[0].second["target_dir"], first);
  EXPECT_TRUE(completions_.calls[0].second["duration_ms"].is_number_integer());
  EXPECT_EQ(completions_.calls[1].first, "rr_2");
  EXPECT_EQ(completions_.calls[1].second["target_dir"], second);
  // Pushed as the "restore_request" flow, the first restore's completion never in the banner.
  for (const auto& event : pushed.all()) {
    EXPECT_EQ(event["flow"], "restore_request");
    if (event["state"]["phase"] == "completed") {
      EXPECT_EQ(event["state"]["requestId"], "rr_2");
    }
  }
}

TEST_F(RequestRestore, AFailedCompletionCallIsLoggedWithoutTheFolderAndTheBannerStaysCompleted) {
  unlock();
  log::LogCapture logs;
  auto engine = std::make_shared<GatedEngine>();
  // Every completion call fails with a 409 refusal.
  completions_.failWith = testing::refusal(409, "RESTORE_REQUEST_NOT_ACCEPTED", "İstek kabul durumunda değil.");
  RestoreRequestFlow flow(vault_, engine, clock_, completions_.call(), [&] { ++completions_.reported; });
  // A folder name found nowhere else in the test, so its absence from the logs means something.
  const std::string target = folder("müşteri-gizli-klasör");
  ASSERT_TRUE(flow.accepted(acceptedRecord("rr_9", "k9999999999999999")));
  ASSERT_TRUE(flow.folder("rr_9", target));
  engine->release("k9999999999999999");
  // Waits for the log line of the failed completion call, which must carry the request identifier
  // and the service's message.
  ASSERT_TRUE(logs.waitFor("/complete çağrısı başarısız"));
  const auto line = logs.linesWith("/complete çağrısı başarısız").front();
  EXPECT_NE(line.find("rr_9"), std::string::npos) << line;
  EXPECT_NE(line.find("İstek kabul durumunda değil."), std::string::npos) << line;
  // No log line names the folder.
  for (const auto& l : logs.lines()) EXPECT_EQ(l.find("müşteri-gizli-klasör"), std::string::npos) << l;
  // The banner still reads completed, and onReported never ran because the service refused the
  // report.
  EXPECT_EQ(bannerOf(flow).phase, RequestRestorePhase::Completed);
  EXPECT_EQ(completions_.reported, 0);
}

}  // namespace
}  // namespace zelvora::flows
