#include "core/kopia/restore.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/kopia/executor.h"
#include "core/kopia/testing/test_support.h"

namespace zelvora::kopia {
namespace {

using testing::readFile;
using testing::ScopedEnv;
using testing::TempDir;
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

TEST(ChunkSplitter, EndsChunksAtLineFeedsAndCarriageReturns) {
  std::vector<std::string> chunks;
  ChunkSplitter splitter([&](std::string_view c) { chunks.emplace_back(c); });
  splitter.feed("a\r(10");
  splitter.feed("%)\r\n\nb");
  splitter.feed(std::string(ChunkSplitter::MAX_CHUNK + 1, 'x'));
  splitter.finish();
  ASSERT_EQ(chunks.size(), 5U);
  EXPECT_EQ(chunks[0], "a");
  EXPECT_EQ(chunks[1], "(10%)");
  EXPECT_EQ(chunks[2], "");  // the CR LF pair ends one chunk, the next LF another
  EXPECT_EQ(chunks[3].size(), ChunkSplitter::MAX_CHUNK);
  EXPECT_EQ(chunks[3].substr(0, 2), "bx");
  EXPECT_EQ(chunks[4], "xx");
}

// restoreSnapshot against stand-in sidecars for the faults the engine cannot be
// made to show on demand: a child killed without an exit code, a flood of
// error lines, a program that is not there.
class RestoreFaults : public ::testing::Test {
 protected:
  std::expected<RestoreSnapshotResult, KopiaRestoreError> restoreWith(const std::string& script) {
    ScopedEnv sidecar(KOPIA_PATH_ENV, writeScript(dir_.path() / "kopia", script));
    return restoreSnapshot(input_, [&](const RestoreProgressEvent& e) { events_.push_back(e); });
  }

  TempDir dir_;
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
  auto failed = restoreWith("i=1; while [ $i -le 300 ]; do echo \"line $i: depo kilitli, yeniden deneyin\" >&2; i=$((i+1)); done\nexit 4\n");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, KOPIA_RESTORE_FAILED);
  EXPECT_EQ(failed.error().message, "Kopia restore başarısız (exit 4)");
  EXPECT_EQ(failed.error().exitCode, 4);
  const std::string tail = *failed.error().stderrTail;
  EXPECT_TRUE(tail.starts_with("line 281: ")) << tail.substr(0, 40);
  EXPECT_TRUE(tail.ends_with("\nline 300: depo kilitli, yeniden deneyin"));
  EXPECT_EQ(std::count(tail.begin(), tail.end(), '\n'), 19);
  EXPECT_EQ(events_.size(), 1U + 300U + 1U);
  EXPECT_EQ(events_.back().phase, RestoreProgressPhase::error);
  EXPECT_EQ(events_.back().message, "Kopia exit 4: " + tail.substr(tail.size() - 200));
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
  auto result = restoreSnapshot(input_, [&](const RestoreProgressEvent& e) {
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
  auto failed = restoreSnapshot(input_, [&](const RestoreProgressEvent& e) { events_.push_back(e); });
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
    auto failed = restoreSnapshot(input, [&](const RestoreProgressEvent& e) { events_.push_back(e); });
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().code, KOPIA_RESTORE_FAILED);
    EXPECT_EQ(failed.error().message, message);
  }
  EXPECT_TRUE(events_.empty());
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "ran"));
}

}  // namespace
}  // namespace zelvora::kopia
