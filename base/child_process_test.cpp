/*
 * Runs real /bin/sh children through runChild and checks what they see and how they end. It covers
 * arguments and environment precedence, exit codes, ending signals and start failures. It also
 * covers cancellation, by SIGTERM to the process group or by SIGKILL after the grace period. The
 * cancelling tests call cancel() from inside the output handler, so the stop comes only once the
 * child has shown it is running. The last test feeds ChunkSplitter directly.
 */
#include "base/child_process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "base/testing/scoped_env.h"

namespace zelvora::base {
namespace {

using namespace std::chrono_literals;

// Collects each stream into its own string, as the bytes arrive.
struct Output {
  std::string out;
  std::string err;
  OutputHandler handler() {
    return [this](OutputStream stream, std::string_view bytes) {
      (stream == OutputStream::Stdout ? out : err).append(bytes);
    };
  }
};

// With sh -c, arguments added after the script become $0, $1 and so on.
ChildSpec shell(const std::string& script) { return {.program = "/bin/sh", .args = {"-c", script}, .env = {}, .secretEnv = {}}; }

TEST(ChildProcess, ArgumentsAndEnvironmentArriveAsGiven) {
  testing::ScopedEnv inherited("ZELVORA_CHILD_INHERITED", "from-parent");
  testing::ScopedEnv replaced("ZELVORA_CHILD_PLAIN", "parent-value");
  const auto secret = SecretBytes::fromText("s3cr3t; $HOME");
  // The printf prints each of the five values followed by a '|'; the exit code 3 and the stderr
  // line check the other outputs.
  ChildSpec spec = shell(R"(printf '%s|' "$0" "$1" "$ZELVORA_CHILD_INHERITED" "$ZELVORA_CHILD_PLAIN" "$ZELVORA_CHILD_SECRET"; echo oops >&2; exit 3)");
  spec.args.push_back("a b");
  // Spaces, $ and ; reach the child unexpanded, because no shell string is built from the
  // arguments.
  spec.args.push_back("$HOME;id");
  // The plain value of ZELVORA_CHILD_SECRET loses to the secret entry of the same name, and
  // ZELVORA_CHILD_PLAIN replaces the inherited value.
  spec.env = {{"ZELVORA_CHILD_PLAIN", "child-value"}, {"ZELVORA_CHILD_SECRET", "loses to the secret"}};
  spec.secretEnv = {{"ZELVORA_CHILD_SECRET", &secret}};
  Output output;
  auto exited = runChild(spec, output.handler());
  ASSERT_TRUE(exited) << exited.error().message;
  EXPECT_EQ(exited->exitCode, 3);
  EXPECT_EQ(exited->signal, 0);
  EXPECT_FALSE(exited->cancelled);
  EXPECT_EQ(output.out, "a b|$HOME;id|from-parent|child-value|s3cr3t; $HOME|");
  EXPECT_EQ(output.err, "oops\n");
}

TEST(ChildProcess, ReportsTheSignalThatEndedTheChildAndStartFailures) {
  // The shell sends SIGKILL to itself, so no exit code is given and the signal is reported.
  auto killed = runChild(shell("kill -9 $$"), {});
  ASSERT_TRUE(killed);
  EXPECT_FALSE(killed->exitCode);
  EXPECT_EQ(killed->signal, SIGKILL);

  int started = 0;
  ChildControl control;
  control.onStarted = [&](int) { ++started; };
  // posix_spawn fails with ENOENT, whose strerror text is returned, and onStarted is never called.
  auto missing = runChild({.program = "/nonexistent/kopia", .args = {}, .env = {}, .secretEnv = {}}, {}, control);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "No such file or directory");
  EXPECT_EQ(started, 0);
}

TEST(ChildProcess, CancelStopsTheChildAndItsChildren) {
  // The shell waits in `sleep`, a child of its own that holds the output pipe:
  // only a stop of the whole process group ends the run.
  CancelToken cancel;
  ChildControl control;
  control.cancel = &cancel;
  std::string seen;
  auto exited = runChild(shell("echo started; while :; do sleep 60; done"),
                         [&](OutputStream, std::string_view bytes) {
                           seen.append(bytes);
                           // Cancelling writes to the wake pipe; SIGTERM to the group ends both sh
                           // and its sleep, so the run ends with signal SIGTERM.
                           cancel.cancel();  // as soon as the child is under way
                         },
                         control);
  ASSERT_TRUE(exited);
  EXPECT_EQ(seen, "started\n");
  EXPECT_TRUE(exited->cancelled);
  EXPECT_EQ(exited->signal, SIGTERM);
}

TEST(ChildProcess, AChildThatIgnoresTheStopIsKilledAfterTheGracePeriod) {
  CancelToken cancel;
  ChildControl control;
  control.cancel = &cancel;
  // The shell ignores TERM and keeps starting new sleeps, so only the SIGKILL sent 200 ms later
  // ends it.
  control.terminateGrace = 200ms;
  auto exited = runChild(shell("trap '' TERM; echo ready; while :; do sleep 60; done"),
                         [&](OutputStream, std::string_view) { cancel.cancel(); }, control);
  ASSERT_TRUE(exited);
  EXPECT_TRUE(exited->cancelled);
  EXPECT_EQ(exited->signal, SIGKILL);
}

TEST(ChildProcess, AnAlreadyCancelledTokenStartsNothing) {
  CancelToken cancel;
  // runChild sees the token already cancelled and returns at once without spawning.
  cancel.cancel();
  ChildControl control;
  control.cancel = &cancel;
  bool started = false;
  control.onStarted = [&](int) { started = true; };
  auto exited = runChild(shell("exit 0"), {}, control);
  ASSERT_TRUE(exited);
  EXPECT_TRUE(exited->cancelled);
  EXPECT_FALSE(started);
}

TEST(ChunkSplitter, EndsChunksAtLineFeedsAndCarriageReturns) {
  std::vector<std::string> chunks;
  ChunkSplitter splitter([&](std::string_view c) { chunks.emplace_back(c); });
  // Trace: "a\r" yields "a"; "%)\r" completes "(10%)"; the LF after it is skipped, and the next LF
  // yields "". Then "b" plus 65535 x's reaches MAX_CHUNK and is cut, and finish() delivers the
  // last "xx".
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

}  // namespace
}  // namespace zelvora::base
