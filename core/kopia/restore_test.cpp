#include "core/kopia/restore.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/kopia/executor.h"
#include "base/testing/read_file.h"
#include "base/testing/scoped_env.h"
#include "base/testing/temp_dir.h"
#include "core/kopia/testing/recording_executor.h"
#include "core/kopia/testing/test_support.h"

namespace zelvora::kopia {
namespace {

using base::testing::readFile;
using base::testing::ScopedEnv;
using base::testing::TempDir;
using testing::writeScript;

std::vector<RestoreProgressEvent> eventsOf(std::initializer_list<std::pair<OutputStream, std::string>> chunks) {
  std::vector<RestoreProgressEvent> events;
  RestoreOutput output([&](const RestoreProgressEvent& e) { events.push_back(e); });
  for (const auto& [stream, chunk] : chunks) {
    output.onChunk(stream, chunk);
  }
  return events;
}

TEST(ParsePercent, FindsTheFirstParenthesisedPercentage) {
  struct Case {
    std::string line;
    std::optional<double> expected;
  };
  const std::vector<Case> cases{
      {"⠋ 12.5 MB / 100.0 MB (12.5%) 5.2 MB/s", 12.5},
      {"Restored 1234 files (123 MB) in 12.3s.", std::nullopt},
      {"(150%)", 100.0},
      {"(100%)", 100.0},
      {"(0%)", 0.0},
      {"(-5%)", std::nullopt},
      {"12.5%", std::nullopt},
      {"(12.%)", std::nullopt},
      {"(.5%)", std::nullopt},
      {"((7%)", 7.0},
      {"(x%) then (33.25%) then (50%)", 33.25},
      {"(" + std::string(400, '9') + "%)", std::nullopt},  // not finite
      {"(", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parsePercent(c.line), c.expected) << c.line;
  }
}

TEST(RestoreOutput, TurnsChunksIntoProgressEvents) {
  struct Case {
    const char* name;
    std::string chunk;
    std::vector<std::pair<std::string, std::optional<double>>> expected;
  };
  const std::vector<Case> cases{
      {"carriage-return redraws", "a\r(10%)\r(20.5%)", {{"a", std::nullopt}, {"(10%)", 10.0}, {"(20.5%)", 20.5}}},
      {"over a hundred", "(150%)", {{"(150%)", 100.0}}},
      {"negative", "(-5%)", {{"(-5%)", std::nullopt}}},
      {"bare percent", "12.5%", {{"12.5%", std::nullopt}}},
      {"pieces trimmed, blanks skipped", "  x (1%)  \r \r\ty", {{"x (1%)", 1.0}, {"y", std::nullopt}}},
      {"whitespace only", " \t ", {}},
      {"empty", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto events = eventsOf({{OutputStream::Stderr, c.chunk}});
    ASSERT_EQ(events.size(), c.expected.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
      EXPECT_EQ(events[i].phase, RestoreProgressPhase::progress);
      EXPECT_EQ(events[i].message, c.expected[i].first);
      EXPECT_EQ(events[i].percent, c.expected[i].second);
    }
  }
}

TEST(RestoreOutput, KeepsTheLastTwoHundredChunksPerStreamBlankOnesIncluded) {
  RestoreOutput output(nullptr);
  for (int i = 1; i <= 300; ++i) {
    output.onChunk(OutputStream::Stderr, "e" + std::to_string(i));
  }
  output.onChunk(OutputStream::Stdout, "o1");
  output.onChunk(OutputStream::Stdout, "   ");  // no event, but it counts
  std::string expected;
  for (int i = 281; i <= 300; ++i) {
    expected += (i > 281 ? "\ne" : "e") + std::to_string(i);
  }
  EXPECT_EQ(output.tail(OutputStream::Stderr), expected);
  EXPECT_EQ(output.tail(OutputStream::Stdout), "o1\n   ");
  EXPECT_EQ(output.tail(OutputStream::Stderr, 1000).substr(0, 5), "e101\n");
}

TEST(Restore, RunsThroughTheExecutorsStreamingRun) {
  testing::RecordingExecutor exec;
  exec.scripts.push_back({.chunks = {{OutputStream::Stderr, "12 MB (12.5%)\r13 MB (13.0%)"}, {OutputStream::Stdout, "done"}},
                          .untilCancelled = false,
                          .outcome = {}});
  const auto password = base::SecretBytes::fromText("repo-pw");
  std::vector<RestoreProgressEvent> events;
  auto result = restoreSnapshot(exec, {"k0123", "/restore/target", "/c/acc.config", &password},
                                [&](const RestoreProgressEvent& e) { events.push_back(e); });
  ASSERT_TRUE(result) << result.error().message;
  ASSERT_EQ(exec.calls.size(), 1U);
  EXPECT_TRUE(exec.calls[0].streamed);
  EXPECT_EQ(exec.calls[0].args, (std::vector<std::string>{"--config-file", "/c/acc.config", "snapshot", "restore",
                                                          "k0123", "/restore/target"}));
  EXPECT_EQ(exec.calls[0].password, "repo-pw");
  std::vector<std::optional<double>> percents;
  for (const auto& e : events) percents.push_back(e.percent);
  EXPECT_EQ(percents, (std::vector<std::optional<double>>{std::nullopt, 12.5, 13.0, std::nullopt, 100.0}));
  EXPECT_EQ(result->stdoutTail, "done");

  // A failed engine run keeps its exit code; one that never started is a spawn failure.
  KopiaError exit2 = KopiaError::make(KOPIA_EXEC_FAILED, "Kopia sidecar başarısız: --config-file (exit 2)");
  exit2.exitCode = 2;
  KopiaError notStarted = KopiaError::make(KOPIA_EXEC_FAILED, "Zelvora sidecar exec hatası: Permission denied");
  notStarted.causeText = "Permission denied";
  exec.scripts.push_back({.chunks = {{OutputStream::Stderr, "wrong password"}}, .untilCancelled = false,
                          .outcome = std::unexpected(exit2)});
  exec.scripts.push_back({.chunks = {}, .untilCancelled = false, .outcome = std::unexpected(notStarted)});
  auto failed = restoreSnapshot(exec, {"k0123", "/t", "/c", &password}, {});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, KOPIA_RESTORE_FAILED);
  EXPECT_EQ(failed.error().exitCode, 2);
  EXPECT_EQ(failed.error().stderrTail, "wrong password");
  auto spawn = restoreSnapshot(exec, {"k0123", "/t", "/c", &password}, {});
  ASSERT_FALSE(spawn);
  EXPECT_EQ(spawn.error().code, KOPIA_RESTORE_SPAWN);
  EXPECT_EQ(spawn.error().message, "Kopia spawn hatası: Permission denied");
  EXPECT_EQ(spawn.error().toError().details, nullptr);
  EXPECT_EQ(failed.error().toError().details["exitCode"], 2);
}

// restoreSnapshot against stand-in sidecars for the faults the engine cannot be
// made to show on demand: a child killed without an exit code, a flood of
// error lines, a program that is not there.
class RestoreFaults : public ::testing::Test {
 protected:
  std::expected<RestoreSnapshotResult, KopiaRestoreError> restoreWith(const std::string& script) {
    ScopedEnv sidecar(KOPIA_PATH_ENV, writeScript(dir_.path() / "kopia", script));
    return restoreSnapshot(*executor_, input_, [&](const RestoreProgressEvent& e) { events_.push_back(e); });
  }

  TempDir dir_;
  std::shared_ptr<const KopiaExecutor> executor_ = *createSidecarExecutor(KOPIA_SIDECAR_NAME);
  base::SecretBytes password_ = base::SecretBytes::fromText("pw");
  RestoreSnapshotInput input_{"k0123", "/restore/target", "/c/acc.config", &password_};
  std::vector<RestoreProgressEvent> events_;
};

TEST_F(RestoreFaults, PassesTheExactCommandLineAndPasswordOnlyInTheEnvironment) {
  auto result = restoreWith("for a in \"$@\"; do printf '%s|' \"$a\"; done\necho\necho \"pw=$KOPIA_PASSWORD\" >&2\n");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->stdoutTail, "--config-file|/c/acc.config|snapshot|restore|k0123|/restore/target|");
  EXPECT_EQ(result->stderrTail, "pw=pw");
  ASSERT_EQ(events_.size(), 4U);
  EXPECT_EQ(events_.front().phase, RestoreProgressPhase::started);
  EXPECT_EQ(events_.front().message, "restore başlatılıyor");
  EXPECT_EQ(events_.back().phase, RestoreProgressPhase::completed);
  EXPECT_EQ(events_.back().message, "restore tamamlandı");
  EXPECT_EQ(events_.back().percent, 100.0);
}

TEST_F(RestoreFaults, FloodOfErrorLinesKeepsTheLastChunksInTheFailure) {
  auto failed = restoreWith(
      "i=1; while [ $i -le 300 ]; do echo \"line $i: depo kilitli, yeniden deneyin, şüphesiz\" >&2; i=$((i+1)); done\n"
      "exit 4\n");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, KOPIA_RESTORE_FAILED);
  EXPECT_EQ(failed.error().message, "Kopia restore başarısız (exit 4)");
  EXPECT_EQ(failed.error().exitCode, 4);
  const std::string tail = *failed.error().stderrTail;
  EXPECT_TRUE(tail.starts_with("line 281: ")) << tail.substr(0, 40);
  EXPECT_TRUE(tail.ends_with("\nline 300: depo kilitli, yeniden deneyin, şüphesiz"));
  EXPECT_EQ(std::count(tail.begin(), tail.end(), '\n'), 19);
  EXPECT_EQ(events_.size(), 1U + 300U + 1U);
  EXPECT_EQ(events_.back().phase, RestoreProgressPhase::error);

  // The error event shows the end of the stderr tail, cut to 200 characters
  // at a character boundary (the lines hold two-byte letters).
  const std::string prefix = "Kopia exit 4: ";
  const std::string& shown = events_.back().message;
  ASSERT_TRUE(shown.starts_with(prefix)) << shown;
  const std::string end = shown.substr(prefix.size());
  EXPECT_TRUE(tail.ends_with(end));
  EXPECT_LT(end.size(), tail.size());
  const auto characters = std::count_if(end.begin(), end.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0U) != 0x80U;  // a lead byte or ASCII starts a character
  });
  EXPECT_EQ(characters, 200);
  EXPECT_NE(static_cast<unsigned char>(end.front()) & 0xC0U, 0x80U) << "cut inside a character";
}

TEST_F(RestoreFaults, ChildEndedWithoutExitCodeFailsWithExitOne) {
  auto failed = restoreWith("echo '(40%)'\nkill -9 $$\n");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().exitCode, 1);
  EXPECT_EQ(events_.back().message, "Kopia exit 1: ");
}

TEST_F(RestoreFaults, ProgressReachesTheCallerWhileKopiaRuns) {
  // The child waits, at most 20 s, for the test to answer its 50% line through a
  // pipe; that answer can only come from a progress event delivered while the
  // child still runs.
  const auto fifo = dir_.path() / "answer";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ScopedEnv sidecar(KOPIA_PATH_ENV,
                    writeScript(dir_.path() / "kopia", "printf '(50%%)\\r'\ntimeout 20 cat '" + fifo.string() +
                                                           "' > /dev/null || exit 7\necho '(100%)'\n"));
  bool answered = false;
  auto result = restoreSnapshot(*executor_, input_, [&](const RestoreProgressEvent& e) {
    if (e.percent == 50.0) {
      // Opening blocks until the child opens its end; closing ends its read.
      const int fd = ::open(fifo.c_str(), O_WRONLY);
      answered = fd >= 0;
      ::close(fd);
    }
  });
  EXPECT_TRUE(answered);
  ASSERT_TRUE(result) << result.error().message;
}

TEST_F(RestoreFaults, MissingProgramIsASpawnFailure) {
  ScopedEnv sidecar(KOPIA_PATH_ENV, dir_.str("absent"));
  auto failed = restoreSnapshot(*executor_, input_, [&](const RestoreProgressEvent& e) { events_.push_back(e); });
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, KOPIA_RESTORE_SPAWN);
  EXPECT_EQ(failed.error().message, "Kopia spawn hatası: No such file or directory");
  ASSERT_EQ(events_.size(), 2U);
  EXPECT_EQ(events_[1].phase, RestoreProgressPhase::error);
  EXPECT_EQ(events_[1].message, failed.error().message);
}

TEST_F(RestoreFaults, BadInputFailsBeforeAnythingStarts) {
  const std::vector<std::pair<RestoreSnapshotInput, std::string>> cases{
      {{"", "/t", "/c", nullptr}, "restoreSnapshot: snapshotId / targetDir / configFile zorunlu"},
      {{"k1", "", "/c", nullptr}, "restoreSnapshot: snapshotId / targetDir / configFile zorunlu"},
      {{"k1", "/t", "", nullptr}, "restoreSnapshot: snapshotId / targetDir / configFile zorunlu"},
      {{"--overwrite-files", "/t", "/c", nullptr}, "restoreSnapshot: snapshotId / targetDir '-' ile başlayamaz"},
      {{"k1", "-t", "/c", nullptr}, "restoreSnapshot: snapshotId / targetDir '-' ile başlayamaz"},
  };
  ScopedEnv sidecar(KOPIA_PATH_ENV, writeScript(dir_.path() / "kopia", "touch '" + dir_.str("ran") + "'\n"));
  for (const auto& [input, message] : cases) {
    auto failed = restoreSnapshot(*executor_, input, [&](const RestoreProgressEvent& e) { events_.push_back(e); });
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().code, KOPIA_RESTORE_FAILED);
    EXPECT_EQ(failed.error().message, message);
  }
  EXPECT_TRUE(events_.empty());
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "ran"));
}

}  // namespace
}  // namespace zelvora::kopia
