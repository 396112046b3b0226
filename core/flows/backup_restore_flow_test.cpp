// The backup and restore flows over a scripted engine, for what the real one
// cannot be made to do on demand: a process that dies half-way, a non-zero
// exit, output that is not progress, a service that refuses the registration.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "base/testing/temp_dir.h"
#include "core/flows/backup_flow.h"
#include "core/flows/flow_test_support.h"
#include "core/flows/restore_flow.h"
#include "core/kopia/restore.h"
#include "core/kopia/testing/recording_executor.h"

namespace zelvora::flows {
namespace {

namespace fs = std::filesystem;
using kopia::OutputStream;
using kopia::testing::RecordingExecutor;
using testing::waitUntil;

// Writes half of a file into the folder it is asked to restore into, then
// waits for a cancel or dies with `exitCode`.
class HalfWritingExecutor final : public kopia::KopiaExecutor {
 public:
  // With an exit code the stream fails with it after writing; without one it waits until
  // cancelled.
  explicit HalfWritingExecutor(std::optional<int> exitCode) : exitCode_(exitCode) {}
  std::expected<kopia::KopiaExecResult, kopia::KopiaError> run(const std::vector<std::string>&,
                                                               const kopia::KopiaExecOptions&) const override {
    // Non-streaming calls succeed with an empty result.
    return kopia::KopiaExecResult{};
  }
  std::expected<void, kopia::KopiaError> stream(const std::vector<std::string>& args,
                                                const kopia::KopiaExecOptions& options,
                                                const kopia::KopiaChunkHandler& onChunk) const override {
    // The last argument is where the restore writes. Per the next test that is a staging folder,
    // so the test checks that none of these 4096 bytes reach the target.
    std::ofstream(fs::path(args.back()) / "yarım fatura.pdf") << std::string(4096, 'x');
    // One progress line, so the flow shows a percentage before the test cancels.
    onChunk(OutputStream::Stderr, "4.1 KB / 8.2 KB (50.0%) 1.0 KB/s | 0/1 files");
    if (exitCode_) {
      auto e = kopia::KopiaError::make(kopia::KOPIA_EXEC_FAILED, "Kopia sidecar başarısız");
      e.exitCode = *exitCode_;
      return std::unexpected(e);
    }
    while (!options.cancel->cancelled()) std::this_thread::yield();
    return std::unexpected(kopia::KopiaError::make(kopia::KOPIA_CANCELLED, "iptal"));
  }

 private:
  std::optional<int> exitCode_;
};

// Each test gets an unlocked vault (a 32-byte key and a repository password), a config file path,
// and a target folder that already holds one file.
class ScriptedFlows : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(vault_.setMasterKey(base::SecretBytes::copyOf(std::vector<std::uint8_t>(32, 7)),
                                    base::SecretBytes::fromText("depo parolası")));
    vault_.setConfigFile(dir_.str("acc.config"));
    fs::create_directories(target_);
    // The file that must survive every restore below.
    std::ofstream(target_ / "önceden.txt") << "kalmalı";
  }

  [[nodiscard]] std::vector<std::string> targetEntries() const {
    std::vector<std::string> names;
    // With a single expected entry, the iteration order does not affect the comparison.
    for (const auto& e : fs::directory_iterator(target_)) names.push_back(e.path().filename().string());
    return names;
  }

  base::testing::TempDir dir_;
  fs::path target_ = dir_.path() / "hedef";
  vault::RepoState vault_;
  base::SystemClock clock_;
};

TEST_F(ScriptedFlows, ARestoreThatDiesOrIsCancelledLeavesNoHalfFile) {
  // Two passes over one scenario: an engine that exits with 137, and one that must be cancelled.
  for (const std::optional<int> exit : {std::optional<int>(137), std::optional<int>()}) {
    auto executor = std::make_shared<HalfWritingExecutor>(exit);
    RestoreFlow flow(vault_, executor, clock_);
    ASSERT_TRUE(flow.start("abcdef0123456789", target_.string()));
    if (!exit) {
      // Waits for the percentage, so the cancel lands mid-run after the half file was written.
      ASSERT_TRUE(waitUntil([&] { return flow.state().state.progress.percent.has_value(); }));
      flow.cancel();
    }
    const auto expected = exit ? RestorePhase::Failed : RestorePhase::Cancelled;
    ASSERT_TRUE(waitUntil([&] { return flow.state().state.phase == expected; })) << flow.state().toJson().dump();
    const auto s = flow.state().state;
    if (exit) {
      // The engine's exec failure surfaces as a restore failure, with the exit code kept in the
      // detail.
      EXPECT_EQ(s.errorCode, kopia::KOPIA_RESTORE_FAILED);
      EXPECT_NE(s.errorDetail.find("exit 137"), std::string::npos) << s.errorDetail;
    }
    // Only the pre-existing file is left, whichever way the run ended.
    EXPECT_EQ(targetEntries(), std::vector<std::string>{"önceden.txt"});
  }
}

TEST_F(ScriptedFlows, APercentageStaysUntilANewerOneAndGarbageChangesNothing) {
  auto executor = std::make_shared<RecordingExecutor>();
  // One well-formed progress line, then a line without a percentage, invalid bytes on stdout, and
  // a malformed percentage. untilCancelled keeps the stream open so the state can be read between
  // them.
  executor->scripts.push_back(
      {.chunks = {{OutputStream::Stderr, "1.0 MB / 8.0 MB (12.5%) 1.0 MB/s | 1/8 files | Ocak/a.xml"},
                  {OutputStream::Stderr, "Restoring…"},
                  {OutputStream::Stdout, std::string("\xff\xfe\x00(", 4)},
                  {OutputStream::Stderr, "(9999%"}},
       .untilCancelled = true,
       .outcome = {}});
  RestoreFlow flow(vault_, executor, clock_);
  ASSERT_TRUE(flow.start("abcdef0123456789", target_.string()));
  // Returns once the engine has been called, so recordedCalls() below is not empty.
  executor->waitForStreams(1);
  ASSERT_TRUE(waitUntil([&] { return flow.state().state.progress.percent.has_value(); }));
  const auto running = flow.state().state;
  // 12.5, 1 and the path come from the first line. The later chunks left them unchanged.
  EXPECT_EQ(running.progress.percent, 12.5);
  EXPECT_EQ(running.progress.filesDone, 1U);
  EXPECT_EQ(running.progress.currentFile, "Ocak/a.xml");
  const auto call = executor->recordedCalls().front();
  // The first five arguments are fixed. The sixth is a staging folder, not the target itself.
  EXPECT_EQ(std::vector<std::string>(call.args.begin(), call.args.begin() + 5),
            (std::vector<std::string>{"--config-file", dir_.str("acc.config"), "snapshot", "restore",
                                      "abcdef0123456789"}));
  EXPECT_TRUE(fs::path(call.args[5]).filename().string().starts_with(kopia::STAGING_PREFIX));
  // The executor receives the vault's repository password.
  EXPECT_EQ(call.password, "depo parolası");
  flow.cancel();
  ASSERT_TRUE(waitUntil([&] { return flow.state().state.phase == RestorePhase::Cancelled; }));
  EXPECT_EQ(targetEntries(), std::vector<std::string>{"önceden.txt"});
}

TEST_F(ScriptedFlows, ARefusedRegistrationKeepsTheSnapshotAndCanBeRetried) {
  const fs::path source = dir_.path() / "kaynak";
  fs::create_directories(source);
  auto executor = std::make_shared<RecordingExecutor>();
  // A skipped-item warning on stderr, then the snapshot's JSON split across three stdout chunks
  // that must be joined to parse.
  executor->scripts.push_back(
      {.chunks = {{OutputStream::Stderr, "WARNING: skipped /k/kilitli.pdf: Permission denied"},
                  {OutputStream::Stdout, R"({"id":"0123456789abcdef0123456789abcdef","source":{"host":"h","path":"/k"},)"},
                  {OutputStream::Stdout, R"("startTime":"2026-01-05T09:00:00.123456789Z","endTime":"2026-01-05T09:00:02.5Z",)"},
                  {OutputStream::Stdout, R"("rootEntry":{"summ":{"files":2,"size":300}},"stats":{"newBytes":300,"storedBytes":120}})"}},
       .untilCancelled = false,
       .outcome = {}});
  std::vector<nlohmann::json> bodies;
  // The first registration is refused with 503; every later one is accepted.
  int refusals = 1;
  FlowServices services;
  services.hasAccessToken = [] { return true; };
  // No account id, so the flow sends the config file's path as the data location.
  services.accountId = [] { return std::optional<std::string>(); };
  services.createSnapshotRecord = [&](const nlohmann::json& body) -> ApiResult<nlohmann::json> {
    bodies.push_back(body);
    if (refusals-- > 0) return std::unexpected(testing::refusal(503, "SERVICE_UNAVAILABLE"));
    return nlohmann::json::object();
  };
  // Atomic because the callback runs on the flow's worker thread.
  std::atomic<int> made = 0;  // the offsite copy's cue
  BackupFlow flow(services, vault_, executor, clock_, {}, [&made] { ++made; });
  ASSERT_TRUE(flow.start({.source = source.string(), .musavirId = "mv_01HZX5Q0M3K7E9T2W4Y6A8C0B1",
                          .mukellefId = "", .documentYear = 2026}));
  // Done even though the service refused the registration.
  ASSERT_TRUE(waitUntil([&] { return flow.state().state.phase == BackupPhase::Done; }));
  auto s = flow.state().state;
  ASSERT_TRUE(s.outcome);
  EXPECT_FALSE(s.outcome->registered);
  EXPECT_EQ(s.error, ErrorRef::ofKey("desktop.backup.registerFailed"));
  // The outcome keeps the text after "skipped " from the warning line.
  EXPECT_EQ(s.outcome->skipped, std::vector<std::string>{"/k/kilitli.pdf: Permission denied"});

  const auto args = executor->recordedCalls().front().args;
  // Each given tag reaches the engine as --tags=key:value. The empty mukellef id adds none.
  EXPECT_NE(std::find(args.begin(), args.end(), "--tags=document_year:2026"), args.end());
  EXPECT_NE(std::find(args.begin(), args.end(), "--tags=musavir_id:mv_01HZX5Q0M3K7E9T2W4Y6A8C0B1"), args.end());

  // Synchronous, so the reply already shows the registration.
  auto retried = flow.retryRegistration();
  ASSERT_TRUE(retried);
  EXPECT_TRUE(retried->state.outcome->registered);
  EXPECT_FALSE(retried->state.error);
  // The callback runs only after registerSnapshot() returns on the worker, which can lag behind
  // the Done push the first wait saw.
  EXPECT_TRUE(waitUntil([&] { return made == 1; }));
  EXPECT_EQ(made, 1) << "a registration retried is not a new snapshot";
  ASSERT_EQ(bodies.size(), 2U);
  // The retry sends the kept body unchanged.
  EXPECT_EQ(bodies[0], bodies[1]);
  const auto& body = bodies[0];
  EXPECT_EQ(body["kopia_snapshot_id"], "0123456789abcdef0123456789abcdef");
  // Sizes are sent as strings. 120 is the script's storedBytes; the two 300s match both size and
  // newBytes, which are equal here.
  EXPECT_EQ(body["size_original"], "300");
  EXPECT_EQ(body["size_compressed"], "120");
  EXPECT_EQ(body["size_deduplicated"], "300");
  EXPECT_EQ(body["file_count"], 2);
  EXPECT_EQ(body["document_year"], 2026);
  // The start time is cut to milliseconds: .123456789 becomes .123.
  EXPECT_EQ(body["started_at"], "2026-01-05T09:00:00.123Z");
  // 64 characters, i.e. the length of a SHA-256 hex digest.
  EXPECT_EQ(body["manifest_hash"].get<std::string>().size(), 64U);
  EXPECT_EQ(body["metadata"]["skipped_count"], 1);
}

}  // namespace
}  // namespace zelvora::flows
