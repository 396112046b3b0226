/*
 * Tests the sidecar executor end to end by pointing ZELVORA_KOPIA_PATH at small shell scripts
 * written into a temporary folder, then checking what the scripts received and what the executor
 * reports. The fixture's probe writes its arguments and password into files the tests read back.
 * Single tests put in their own script with a nested ScopedEnv that overrides the fixture's for
 * its scope. The last two tests cover the RecordingExecutor's cancel-only streaming script and how
 * the sidecar path is resolved.
 */
#include "core/kopia/executor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <thread>
#include <utility>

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

// A stand-in sidecar that writes down what it received: each argument on its
// own line, KOPIA_PASSWORD (or "<unset>"), then exits with $PROBE_EXIT.
class ExecutorTest : public ::testing::Test {
 protected:
  // The probe appends arguments with `>>`, so runs add up in one file. `${KOPIA_PASSWORD-<unset>}`
  // has no colon, so an empty but set variable prints empty and only a truly unset one prints
  // "<unset>". The executor is dereferenced at once: creation only fails on an empty name.
  ExecutorTest()
      : probe_(writeScript(dir_.path() / "probe",
                           "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"" + dir_.str("args") + "\"; done\n"
                           "printf '%s' \"${KOPIA_PASSWORD-<unset>}\" > \"" + dir_.str("password") + "\"\n"
                           "echo out-text; echo err-text >&2\n"
                           "exit ${PROBE_EXIT:-0}\n")),
        sidecar_(KOPIA_PATH_ENV, probe_),
        executor_(*createSidecarExecutor(KOPIA_SIDECAR_NAME)) {}

  std::string receivedArgs() const { return readFile(dir_.path() / "args"); }
  std::string receivedPassword() const { return readFile(dir_.path() / "password"); }

  // Declaration order is initialisation order: dir_ must exist before the probe is written into
  // it, and probe_ before sidecar_ points the variable at it.
  TempDir dir_;
  std::string probe_;
  ScopedEnv sidecar_;
  std::shared_ptr<const KopiaExecutor> executor_;
};

// Spaces, `$HOME`, quotes, `;`, backticks and `*` each come back as one unchanged line, which
// holds only if no shell expanded or split them.
TEST_F(ExecutorTest, PassesArgumentsVerbatimWithoutAShell) {
  const std::vector<std::string> args{"--config-file", "/tmp/a b/$HOME/x.config", "it's; rm -rf /", "`id`", "*"};
  auto result = executor_->run(args);
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(receivedArgs(), "--config-file\n/tmp/a b/$HOME/x.config\nit's; rm -rf /\n`id`\n*\n");
  EXPECT_EQ(result->exitCode, 0);
  EXPECT_EQ(result->stdoutText, "out-text\n");
  EXPECT_EQ(result->stderrText, "err-text\n");
}

TEST_F(ExecutorTest, PasswordReachesOnlyTheEnvironmentAndWinsOverEnvEntries) {
  struct Case {
    const char* name;
    std::optional<std::string> password;
    std::optional<std::string> envEntry;
    std::string expected;
  };
  const std::vector<Case> cases{
      {"password set", "s3cr3t pw", std::nullopt, "s3cr3t pw"},
      {"password wins over env", "from-vault", "from-env", "from-vault"},
      {"empty password sets nothing", "", std::nullopt, "<unset>"},
      {"no password, env entry kept", std::nullopt, "from-env", "from-env"},
      {"no password, nothing set", std::nullopt, std::nullopt, "<unset>"},
  };
  // Clears any inherited KOPIA_PASSWORD so the "<unset>" cases see only what the options set.
  ScopedEnv inherited(KOPIA_PASSWORD_ENV, std::nullopt);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The args file is appended to, so it is removed each round; the later argv check then sees
    // only this run's arguments.
    std::filesystem::remove(dir_.path() / "args");
    // Declared inside the loop so the SecretBytes that options.password points to outlives the run
    // call, as the options require.
    std::optional<base::SecretBytes> secret;
    KopiaExecOptions options;
    if (c.password) {
      secret = base::SecretBytes::fromText(*c.password);
      options.password = &*secret;
    }
    if (c.envEntry) {
      options.env[KOPIA_PASSWORD_ENV] = *c.envEntry;
    }
    ASSERT_TRUE(executor_->run({"repository", "status"}, options));
    EXPECT_EQ(receivedPassword(), c.expected);
    // Skipped for the empty password, since finding "" always succeeds at position 0.
    if (c.password && !c.password->empty()) {
      EXPECT_EQ(receivedArgs().find(*c.password), std::string::npos);
    }
  }
}

// PROBE_EXIT reaches the probe through options.env. The message names only the first argument
// ("--config-file") and the exit code. With no arguments, a placeholder takes the argument's
// place.
TEST_F(ExecutorTest, NonZeroExitIsAFailureCarryingCodeAndBothStreams) {
  KopiaExecOptions options;
  options.env["PROBE_EXIT"] = "3";
  auto failed = executor_->run({"--config-file", "/x.config", "repository", "create"}, options);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, KOPIA_EXEC_FAILED);
  EXPECT_EQ(failed.error().message, "Kopia sidecar başarısız: --config-file (exit 3)");
  EXPECT_EQ(failed.error().exitCode, 3);
  EXPECT_EQ(failed.error().stdoutText, "out-text\n");
  EXPECT_EQ(failed.error().stderrText, "err-text\n");

  auto empty = executor_->run({}, options);
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().message, "Kopia sidecar başarısız: (boş) (exit 3)");
}

// `kill -9 $$` ends the script by a signal, so there is no exit code; the executor reports exit 1
// and still keeps "partial\n" written before the kill.
TEST_F(ExecutorTest, ProcessEndedWithoutExitCodeCountsAsExitOne) {
  ScopedEnv killer(KOPIA_PATH_ENV, writeScript(dir_.path() / "killed", "echo partial\nkill -9 $$\n"));
  auto failed = executor_->run({"snapshot"});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().exitCode, 1);
  EXPECT_EQ(failed.error().message, "Kopia sidecar başarısız: snapshot (exit 1)");
  EXPECT_EQ(failed.error().stdoutText, "partial\n");
}

TEST_F(ExecutorTest, LargeOutputOnBothStreamsIsCapturedWhole) {
  // Both pipes fill far beyond their buffer size at the same time: the reader
  // must drain both or the child blocks forever.
  ScopedEnv chatty(KOPIA_PATH_ENV, writeScript(dir_.path() / "chatty",
                                               "head -c 3000000 /dev/zero | tr '\\0' o &\n"
                                               "head -c 2000000 /dev/zero | tr '\\0' e >&2\n"
                                               "wait\n"));
  // An empty argument vector is accepted; the sizes prove every byte was read: 3,000,000 on stdout
  // and 2,000,000 on stderr.
  auto result = executor_->run({});
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(result->stdoutText.size(), 3000000U);
  EXPECT_EQ(result->stderrText.size(), 2000000U);
}

// A missing file fails at start: the message carries the system's text and exitCode stays empty
// because no process ran.
TEST_F(ExecutorTest, StartFailuresAreExecFailedWithTheCauseInTheMessage) {
  ScopedEnv missing(KOPIA_PATH_ENV, dir_.str("no-such-kopia"));
  auto failed = executor_->run({"repository", "status"});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, KOPIA_EXEC_FAILED);
  EXPECT_EQ(failed.error().message, "Zelvora sidecar exec hatası: No such file or directory");
  EXPECT_FALSE(failed.error().exitCode);

  // A copy of the probe with only owner_read makes the start fail for lack of permission, not for
  // a missing file.
  const auto notExecutable = dir_.path() / "plain";
  std::filesystem::copy_file(probe_, notExecutable);
  std::filesystem::permissions(notExecutable, std::filesystem::perms::owner_read);
  ScopedEnv denied(KOPIA_PATH_ENV, notExecutable.string());
  // even root may not execute a file without any execute bit
  EXPECT_EQ(executor_->run({}).error().message, "Zelvora sidecar exec hatası: Permission denied");
}

TEST_F(ExecutorTest, StreamingRunHandsOverLinesAndFailsLikeRun) {
  // Two `\r`-ended redraws on stderr and a final stdout piece with no newline: each arrives as its
  // own chunk without its terminator.
  ScopedEnv progress(KOPIA_PATH_ENV, writeScript(dir_.path() / "progress",
                                                 "printf '(10%%)\\r(20%%)\\r' >&2\n"
                                                 "echo line one; printf 'no newline'\n"
                                                 "exit ${PROBE_EXIT:-0}\n"));
  std::vector<std::string> chunks;
  const auto collect = [&](OutputStream stream, std::string_view chunk) {
    chunks.push_back((stream == OutputStream::Stdout ? "out:" : "err:") + std::string(chunk));
  };
  ASSERT_TRUE(executor_->stream({"snapshot", "restore"}, {}, collect));
  std::sort(chunks.begin(), chunks.end());  // the two streams interleave in any order
  EXPECT_EQ(chunks, (std::vector<std::string>{"err:(10%)", "err:(20%)", "out:line one", "out:no newline"}));

  KopiaExecOptions failing;
  failing.env["PROBE_EXIT"] = "5";
  // A failing stream carries exit code 5 but no captured stdoutText, unlike `run`.
  auto failed = executor_->stream({"snapshot", "restore"}, failing, {});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, KOPIA_EXEC_FAILED);
  EXPECT_EQ(failed.error().exitCode, 5);
  EXPECT_FALSE(failed.error().stdoutText);  // the caller has seen every chunk
}

TEST_F(ExecutorTest, CancellingFromAnotherThreadStopsALongRun) {
  base::CancelToken cancel;
  KopiaExecOptions options;
  options.cancel = &cancel;
  {
    ScopedEnv endless(KOPIA_PATH_ENV, writeScript(dir_.path() / "endless", "echo started\nwhile :; do sleep 60; done\n"));
    std::promise<void> started;
    std::expected<void, KopiaError> outcome;
    std::thread worker([&] {
      bool first = true;
      outcome = executor_->stream({"snapshot", "create"}, options, [&](OutputStream, std::string_view) {
        // `std::exchange` makes only the first chunk set the promise, since a second set_value
        // would throw; the cancel below then comes only after kopia is running.
        if (std::exchange(first, false)) started.set_value();
      });
    });
    started.get_future().wait();
    cancel.cancel();
    worker.join();
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().code, KOPIA_CANCELLED);
    EXPECT_EQ(outcome.error().message, "Kopia sidecar iptal edildi: snapshot");
  }
  // A cancelled token starts nothing: `run` with the probe fails the same way
  // at once, and the probe never wrote down its arguments.
  auto again = executor_->run({"snapshot", "create"}, options);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().code, KOPIA_CANCELLED);
  // No args file proves the probe never started once the token was already cancelled.
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "args"));
}

// The script sends one "(5%)" chunk and then ends only on cancel. The test cancels after
// waitForStreams(1) returns and expects that chunk, KOPIA_CANCELLED, and one recorded call marked
// as streamed.
TEST(RecordingExecutor, FakesALongStreamingRunThatOnlyACancelEnds) {
  testing::RecordingExecutor exec;
  exec.scripts.push_back({.chunks = {{OutputStream::Stderr, "(5%)"}}, .untilCancelled = true, .outcome = {}});
  base::CancelToken cancel;
  KopiaExecOptions options;
  options.cancel = &cancel;
  std::vector<std::string> chunks;
  std::expected<void, KopiaError> outcome;
  std::thread worker([&] {
    outcome = exec.stream({"snapshot", "create", "/src"}, options,
                          [&](OutputStream, std::string_view chunk) { chunks.emplace_back(chunk); });
  });
  exec.waitForStreams(1);
  cancel.cancel();
  worker.join();
  EXPECT_EQ(chunks, std::vector<std::string>{"(5%)"});
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().code, KOPIA_CANCELLED);
  ASSERT_EQ(exec.recordedCalls().size(), 1U);
  EXPECT_TRUE(exec.recordedCalls()[0].streamed);
}

// With the variable unset, the path is the folder of /proc/self/exe plus "kopia", the last part of
// "binaries/kopia".
TEST(SidecarExecutor, RequiresANameAndResolvesNextToTheProgram) {
  auto empty = createSidecarExecutor("");
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().code, KOPIA_INVALID_ARG);

  ScopedEnv unset(KOPIA_PATH_ENV, std::nullopt);
  auto path = resolveSidecarPath(KOPIA_SIDECAR_NAME);
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "kopia").string());
}

}  // namespace
}  // namespace zelvora::kopia
