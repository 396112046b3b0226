// The router and the main window's permission set, without a window: real
// files in a temporary folder, real child processes.
#include "shell/router/router.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include "base/testing/temp_dir.h"
#include "shell/app/registrars.h"
#include "shell/permissions/main_window.h"

namespace zelvora::shell {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Each test gets a fresh temporary folder, the main window's permission set and a two-worker
// router carrying every plug-in that registerPlugins adds.
class RouterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // In order: appData, document, desktop, download; the cases below rely on appData being
    // root/data.
    dirs_ = {root_ / "data", root_ / "Documents", root_ / "Desktop", root_ / "Downloads"};
    for (const auto& d : {dirs_.appData / "Zelvora" / "secrets", dirs_.document, dirs_.desktop,
                          dirs_.download, root_ / "bin"}) {
      fs::create_directories(d);
    }
    // The key lies inside the granted "$APPDATA/Zelvora" tree, yet every case that reaches it
    // expects PERMISSION_DENIED.
    std::ofstream(dirs_.appData / "Zelvora" / "secrets" / "key") << "secret";
    // One CRLF ending and one LF ending, so the line-reading test checks that both endings are
    // stripped.
    std::ofstream(dirs_.document / "note.txt") << "line one\r\nline two\n";
    // This file sits in the root, outside every scoped folder, and is reached only through "..".
    std::ofstream(root_ / "outside.txt") << "outside";
    // The sidecar: a copy of a real program standing in for the engine.
    fs::copy_file("/bin/echo", root_ / "bin" / "kopia");
    auto set = PermissionSet::load(json::parse(mainWindowPermissionDocument()), dirs_);
    ASSERT_TRUE(set) << set.error();
    permissions_ = std::make_unique<PermissionSet>(std::move(*set));
    router_ = std::make_unique<Router>(*permissions_, 2);
    env_.dirs = dirs_;
    env_.sidecarDir = root_ / "bin";
    env_.events = &events_;
    registerPlugins(*router_, env_);
  }
  // Destroying the router joins its workers before the permission set, the event hub and the
  // temporary folder are torn down.
  void TearDown() override { router_.reset(); }

  // Blocks on invoke(); the test thread is not a UI thread, so waiting here is allowed.
  json call(const std::string& command, const json& args = json::object()) {
    return router_->invoke(command, args);
  }
  // Reduces an envelope to "OK" or its error code, so each expectation compares a single string.
  static std::string code(const json& envelope) {
    return envelope.at("ok").get<bool>() ? "OK" : envelope["error"]["code"].get<std::string>();
  }

  // Declared before root_, which is initialised from it; swapping the two would read the path of a
  // TempDir that does not exist yet.
  base::testing::TempDir temp_{"zelvora-router"};
  fs::path root_ = temp_.path();
  ScopeDirs dirs_;
  EventHub events_;
  PluginEnvironment env_;
  std::unique_ptr<PermissionSet> permissions_;
  std::unique_ptr<Router> router_;
};

TEST_F(RouterTest, FileSystemScopeAllowsItsFoldersAndRefusesEverythingElse) {
  const auto app = (dirs_.appData / "Zelvora").string();
  const auto docs = dirs_.document.string();
  // A link from inside the granted Documents folder to the denied secrets folder, so that a path
  // passing through it must still be refused.
  fs::create_symlink(dirs_.appData / "Zelvora" / "secrets", dirs_.document / "link-to-secrets");
  struct Case {
    std::string path;
    std::string expected;
  } cases[] = {
      {app + "/repos", "OK"},
      {app, "OK"},
      {docs + "/note.txt", "OK"},
      {(dirs_.desktop / "x").string(), "OK"},
      {(dirs_.download / "x").string(), "OK"},
      {app + "/secrets/key", "PERMISSION_DENIED"},       // deny wins over "$APPDATA/Zelvora/**"
      {app + "/secrets", "PERMISSION_DENIED"},           // the folder itself, not only its files
      {app + "/./secrets//key", "PERMISSION_DENIED"},
      {app + "/repos/../secrets/key", "PERMISSION_DENIED"},
      {docs + "/../data/Zelvora/secrets/key", "PERMISSION_DENIED"},
      {docs + "/../outside.txt", "PERMISSION_DENIED"},   // ".." cannot leave the scope
      {docs + "/link-to-secrets/key", "PERMISSION_DENIED"},  // nor can a symbolic link
      {(dirs_.appData / "zelvora.json").string(), "PERMISSION_DENIED"},
      {"/etc/passwd", "PERMISSION_DENIED"},
      {"relative/path", "INVALID_ARGUMENT"},
      {"", "INVALID_ARGUMENT"},
  };
  for (const auto& c : cases) {
    // The paths go to "exists", which only reports, so the result comes from the permission check
    // and argument validation rather than from the file's presence.
    EXPECT_EQ(code(call("plugin:fs|exists", {{"path", c.path}})), c.expected) << c.path;
  }
  // A path that is not a string is rejected as INVALID_ARGUMENT rather than treated as a denial.
  EXPECT_EQ(code(call("plugin:fs|exists", {{"path", 42}})), "INVALID_ARGUMENT");
  EXPECT_EQ(code(call("plugin:fs|read_text_file", {{"path", app + "/secrets/key"}})), "PERMISSION_DENIED");
}

TEST_F(RouterTest, RefusesWhatIsNotGrantedBeforeAnyHandlerRuns) {
  std::atomic<int> ran{0};
  // Handlers exist for these, yet the permission set must stop the calls first.
  for (const auto* cmd : {"plugin:shell|kill", "plugin:shell|stdin_write", "plugin:fs|write_file",
                          "plugin:fs|remove", "plugin:window|set_size", "plugin:nosuch|op", "plugin:fs|"}) {
    // Installs counting handlers for the refused names, so that any call slipping past the
    // permission check would raise ran.
    router_->add(cmd, [&ran](const json&) -> CommandResult {
      ++ran;
      return nullptr;
    });
  }
  struct Case {
    std::string command;
    json args;
    std::string expected;
  } cases[] = {
      {"plugin:shell|kill", {{"pid", 1}}, "PERMISSION_DENIED"},
      {"plugin:shell|stdin_write", {{"pid", 1}, {"buffer", "y"}}, "PERMISSION_DENIED"},
      {"plugin:shell|execute", {{"program", "/bin/sh"}, {"args", {"-c", "id"}}}, "PERMISSION_DENIED"},
      {"plugin:shell|execute", {{"program", "binaries/other"}}, "PERMISSION_DENIED"},
      {"plugin:shell|execute", {{"program", 5}}, "PERMISSION_DENIED"},
      {"plugin:shell|spawn", {{"program", "sh"}}, "PERMISSION_DENIED"},
      {"plugin:shell|open", {{"path", "https://example.com"}}, "PERMISSION_DENIED"},
      {"plugin:fs|write_file", {{"path", dirs_.document.string() + "/x"}}, "PERMISSION_DENIED"},
      {"plugin:fs|remove", {{"path", dirs_.document.string() + "/note.txt"}}, "PERMISSION_DENIED"},
      {"plugin:window|set_size", json::object(), "PERMISSION_DENIED"},
      {"plugin:nosuch|op", json::object(), "PERMISSION_DENIED"},
      {"plugin:fs|", json::object(), "PERMISSION_DENIED"},
      {"no_such_command", json::object(), "UNKNOWN_COMMAND"},
      {"plugin:menu|new", json::object(), "UNKNOWN_COMMAND"},  // granted, but no such facility here
  };
  for (const auto& c : cases) {
    const auto reply = call(c.command, c.args);
    EXPECT_EQ(code(reply), c.expected) << c.command;
    // Every refusal carries a non-empty message and a details key, which may be null.
    if (!reply["ok"].get<bool>()) {
      EXPECT_FALSE(reply["error"]["message"].get<std::string>().empty());
      EXPECT_TRUE(reply["error"].contains("details"));
    }
  }
  // Zero runs and the note still in place show that no handler, including the plug-in's own
  // remove, ran.
  EXPECT_EQ(ran.load(), 0);
  EXPECT_TRUE(fs::exists(dirs_.document / "note.txt"));
}

TEST_F(RouterTest, DenialWinsOverAGrantInTheDocument) {
  // A hand-written document in which fs.exists is both allowed and denied, while app.name is only
  // allowed.
  const auto doc = json{{"allow", {{"fs", {"exists"}}, {"app", {"name"}}}},
                        {"deny", {{"fs", {"exists"}}}},
                        {"scopes", {{"fs", {{"allow", {"$DOCUMENT/**"}}}}}}};
  auto set = PermissionSet::load(doc, dirs_);
  ASSERT_TRUE(set);
  EXPECT_FALSE(set->isGranted("fs", "exists"));
  EXPECT_TRUE(set->isGranted("app", "name"));
  // Without "coreCommands": "open" the core's commands are refused too.
  EXPECT_EQ(set->check("session_state", json::object()).error().code, "PERMISSION_DENIED");
  // A document that is not an object, and an allow entry that is a string rather than a list, both
  // fail to load.
  EXPECT_FALSE(PermissionSet::load(json::array(), dirs_));
  EXPECT_FALSE(PermissionSet::load(json{{"allow", {{"fs", "exists"}}}}, dirs_));
}

// A window whose sidecars may run with the listed argument vectors only.
std::unique_ptr<PermissionSet> sidecarPermissions(const json& sidecars, const ScopeDirs& dirs) {
  // Starts from the main window's document and replaces only the shell scope; returns null when
  // loading fails, after recording the failure.
  auto doc = json::parse(mainWindowPermissionDocument());
  doc["scopes"]["shell"]["allow"] = sidecars;
  auto set = PermissionSet::load(doc, dirs);
  EXPECT_TRUE(set) << set.error();
  return set ? std::make_unique<PermissionSet>(std::move(*set)) : nullptr;
}

TEST_F(RouterTest, SidecarRunsOnlyWithAListedArgumentVectorAndAnEmptyEnvironment) {
  fs::copy_file("/usr/bin/env", root_ / "bin" / "env");
  // The fixture's set is replaced and the router switched to it before the next call: kopia may
  // run with exactly one argument vector, and env only with none.
  router_->setPermissions(*(permissions_ = sidecarPermissions(
                                {{{"name", "binaries/kopia"}, {"args", json::array({json::array({"a b", "$HOME;id"})})}},
                                 {{"name", "binaries/env"}, {"args", json::array({json::array()})}}},
                                dirs_)));
  const auto reply = call("plugin:shell|execute", {{"program", "binaries/kopia"}, {"args", {"a b", "$HOME;id"}}});
  ASSERT_EQ(code(reply), "OK") << reply.dump();
  EXPECT_EQ(reply["value"]["code"], 0);
  // The copy of echo joins its arguments with spaces, so "a b" and "$HOME;id" come back word for
  // word.
  EXPECT_EQ(reply["value"]["stdout"], "a b $HOME;id\n");  // no shell expanded anything
  // Empty, shorter, longer and reordered vectors are all refused: only the exact listed vector
  // passes.
  for (const auto& args : {json::array(), json({"a b"}), json({"a b", "$HOME;id", "more"}), json({"$HOME;id", "a b"})}) {
    EXPECT_EQ(code(call("plugin:shell|execute", {{"program", "binaries/kopia"}, {"args", args}})), "PERMISSION_DENIED")
        << args.dump();
  }
  // Nothing of this process's environment reaches the child.
  const auto env = call("plugin:shell|execute", {{"program", "binaries/env"}});
  ASSERT_EQ(code(env), "OK") << env.dump();
  // The copy of env prints each variable it receives, so an empty output means the child got none.
  EXPECT_EQ(env["value"]["stdout"], "");
  // Supplying an environment is rejected as an argument error before anything is started.
  EXPECT_EQ(code(call("plugin:shell|execute", {{"program", "binaries/env"}, {"env", {{"LD_PRELOAD", "x"}}}})),
            "INVALID_ARGUMENT");
  // With the program gone, a call that the permissions still allow fails when the child is
  // started.
  fs::remove(root_ / "bin" / "kopia");
  EXPECT_EQ(code(call("plugin:shell|execute", {{"program", "binaries/kopia"}, {"args", {"a b", "$HOME;id"}}})),
            "SIDECAR_START_FAILED");
  // "Any arguments" cannot be granted.
  auto doc = json::parse(mainWindowPermissionDocument());
  // A sidecar whose args is true instead of a list of vectors makes the whole document fail to
  // load.
  doc["scopes"]["shell"]["allow"] = {{{"name", "binaries/kopia"}, {"args", true}}};
  EXPECT_FALSE(PermissionSet::load(doc, dirs_));
}

TEST_F(RouterTest, OnlyAFewSidecarsRunAtOnce) {
  // Each child waits for a lock the test holds, so all stay running until it
  // lets go.
  fs::copy_file("/usr/bin/flock", root_ / "bin" / "flock");
  const auto lock = (root_ / "lock").string();
  // flock waits until it gets the lock file, then runs /bin/true and exits.
  const json waitForLock = {{"program", "binaries/flock"}, {"args", {lock, "/bin/true"}}};
  router_->setPermissions(
      *(permissions_ = sidecarPermissions({{{"name", "binaries/flock"}, {"args", json::array({waitForLock["args"]})}}}, dirs_)));
  // Holding the lock exclusively keeps every child blocked until the descriptor is closed.
  const int held = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  std::mutex mutex;
  std::condition_variable ended;
  int terminated = 0;
  // Counts sidecar_terminated events under the mutex and wakes the waiting test thread after each
  // one.
  const auto id = events_.subscribe([&](const std::string& name, const json&) {
    if (name != "sidecar_terminated") return;
    std::lock_guard guard(mutex);
    ++terminated;
    ended.notify_all();
  });
  // The first four spawns are accepted; a fifth spawn, and even an execute, are refused, so the
  // limit of four counts both kinds of start.
  for (int i = 0; i < 4; ++i) ASSERT_EQ(code(call("plugin:shell|spawn", waitForLock)), "OK") << i;
  EXPECT_EQ(code(call("plugin:shell|spawn", waitForLock)), "SIDECAR_BUSY");
  EXPECT_EQ(code(call("plugin:shell|execute", waitForLock)), "SIDECAR_BUSY");
  ::close(held);
  {
    std::unique_lock guard(mutex);
    // Closing the descriptor releases the lock; up to 60 s are allowed for all four children to
    // finish.
    ASSERT_TRUE(ended.wait_for(guard, std::chrono::seconds(60), [&] { return terminated == 4; }));
  }
  // Unsubscribed before the mutex, condition variable and counter captured by the subscriber go
  // out of scope.
  events_.unsubscribe(id);
  // With the running children gone, a new start is accepted again.
  const auto after = call("plugin:shell|execute", waitForLock);
  EXPECT_EQ(code(after), "OK") << after.dump();
}

TEST_F(RouterTest, FileSystemOperationsInsideTheScope) {
  const auto docs = dirs_.document.string();
  // The CRLF and LF endings written in SetUp are both removed from the returned lines.
  EXPECT_EQ(call("plugin:fs|read_text_file_lines", {{"path", docs + "/note.txt"}})["value"],
            json({"line one", "line two"}));
  EXPECT_EQ(code(call("plugin:fs|read_text_file", {{"path", docs + "/missing.txt"}})), "FS_NOT_FOUND");
  ASSERT_EQ(code(call("plugin:fs|mkdir", {{"path", docs + "/a/b"}, {"recursive", true}})), "OK");
  EXPECT_TRUE(fs::is_directory(dirs_.document / "a" / "b"));
  // A second mkdir on an existing folder fails with FS_ALREADY_EXISTS.
  EXPECT_EQ(code(call("plugin:fs|mkdir", {{"path", docs + "/a"}})), "FS_ALREADY_EXISTS");
  const auto listing = call("plugin:fs|read_dir", {{"path", docs}})["value"];
  // Two entries: note.txt and the folder a created just above.
  EXPECT_EQ(listing.size(), 2U);
}

TEST_F(RouterTest, HandlersRunOffTheCallersThreadAndFailuresBecomeErrors) {
  const auto caller = std::this_thread::get_id();
  std::thread::id worker;
  router_->add("where", [&worker](const json&) -> CommandResult {
    worker = std::this_thread::get_id();
    // The string converts to a JSON value inside the CommandResult.
    return "here";
  });
  // The thrown exception comes back as INTERNAL_ERROR instead of leaving the worker thread.
  router_->add("throws", [](const json&) -> CommandResult { throw std::runtime_error("boom"); });
  router_->addAsync("twice", [](const json&, Router::Reply reply) {
    reply(json(1));
    reply(json(2));  // ignored: one answer per call
  });
  EXPECT_EQ(call("where")["value"], "here");
  EXPECT_NE(worker, caller);
  EXPECT_EQ(code(call("throws")), "INTERNAL_ERROR");
  // The caller sees 1, the first answer; the second reply is dropped by the router's once-only
  // flag.
  EXPECT_EQ(call("twice")["value"], 1);
  // No window exists in this fixture, so the dialog command answers UNAVAILABLE.
  EXPECT_EQ(code(call("plugin:dialog|open", {{"directory", true}})), "UNAVAILABLE");  // no window here
}

TEST_F(RouterTest, ANameRegisteredTwiceIsReportedAndKeepsItsFirstHandler) {
  // The plug-ins on their own leave no duplicates.
  EXPECT_TRUE(router_->duplicateNames().empty()) << "the plug-ins register each name once";
  router_->add("where", [](const json&) -> CommandResult { return "first"; });
  router_->add("where", [](const json&) -> CommandResult { return "second"; });
  router_->addAsync("plugin:app|name", [](const json&, Router::Reply reply) { reply(json("impostor")); });
  // Both repeated names are listed in registration order, including the one that clashes with a
  // plug-in's name.
  EXPECT_EQ(router_->duplicateNames(), (std::vector<std::string>{"where", "plugin:app|name"}));
  EXPECT_EQ(call("where")["value"], "first");
  // The app plug-in's original handler still answers, not the one added later.
  EXPECT_EQ(call("plugin:app|name")["value"], "Zelvora");
}

}  // namespace
}  // namespace zelvora::shell
