// zelvora-desktop: the desktop program. Start-up, in order: logging, the
// crypto self-test (on a thread of its own; the router refuses every call
// until it has passed, and a failure stops the program), the core's state
// (clock, kopia executor, scheduler, session, vault), the plug-ins, the core's
// commands, the build-time configuration (built on a thread with an 8 MiB
// stack), then the window (or, with --serve-ui, browser mode) whose start-up
// hook starts the run reporter.
//
// Updates: the program folder is the folder of the running executable. The
// updater plug-in may switch it to a new version; a restart then starts the
// program of that folder (not the old file the process still runs from), and
// the new program, once it has started, removes the old version that was
// kept beside it.
//
//   zelvora-desktop                          the window
//   zelvora-desktop --automation             the window, drivable by WebKitWebDriver (tests)
//   zelvora-desktop --serve-ui 127.0.0.1:PORT  browser mode on loopback
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <future>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "core/crypto/self_test.h"
#include "core/log/log.h"
#include "core/updater/program_folder.h"
#include "core/updater/updater.h"
#include "shell/app/app_context.h"
#include "shell/app/identity.h"
#include "shell/app/registrars.h"
#include "shell/app/scope_dirs.h"
#include "shell/app/shell_config.h"
#include "shell/gtk/desktop_window.h"
#include "shell/http/browser_server.h"
#include "shell/notifications/fdo_notifier.h"

namespace {

using namespace zelvora::shell;

struct Options {
  bool automation = false;
  std::string serveUi;  // empty: the window
};

[[noreturn]] void fatal(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::_Exit(1);
}

std::expected<Options, std::string> parseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--automation") {
      options.automation = true;
    } else if (arg == "--serve-ui" && i + 1 < argc) {
      options.serveUi = argv[++i];
    } else if (arg.starts_with("--serve-ui=")) {
      options.serveUi = arg.substr(11);
    } else if (arg == "--version") {
      std::cout << PACKAGE_NAME << " " << APP_VERSION << "\n";
      std::exit(0);
    } else {
      return std::unexpected("unknown argument " + arg +
                             "\nusage: zelvora-desktop [--automation] [--serve-ui 127.0.0.1:PORT]");
    }
  }
  return options;
}

// Browser mode ends on SIGINT or SIGTERM: a thread waits for them and stops
// the server (a signal handler may not).
void stopOnSignals(BrowserServer& server, sigset_t signals) {
  std::thread([&server, signals] {
    int received = 0;
    sigwait(&signals, &received);
    server.stop();
  }).detach();
}

// Browser mode's process plug-in: ending or restarting stops the server,
// and main() does the rest once it has stopped.
class BrowserProcess : public ProcessControl {
 public:
  void attach(BrowserServer* server) { server_.store(server); }
  void exit(int code) override {
    code_.store(code);
    stop();
  }
  void restart() override {
    restart_.store(true);
    stop();
  }
  [[nodiscard]] bool restartRequested() const { return restart_.load(); }
  [[nodiscard]] int exitCode() const { return code_.load(); }

 private:
  void stop() {
    if (auto* server = server_.load()) server->stop();
  }
  std::atomic<BrowserServer*> server_{nullptr};
  std::atomic<bool> restart_{false};
  std::atomic<int> code_{0};
};

// Starts the program of the program folder in place of this process: after
// an update that is the new version. If it cannot be started, the old version
// goes back into the program folder before the process gives up.
[[noreturn]] void restartSelf(const zelvora::updater::Updater& updates, char** argv) {
  const std::string program = updates.programPath().string();
  std::fflush(stdout);
  ::execv(program.c_str(), argv);
  const int error = errno;
  std::string message = std::string("error while running Zelvora desktop: cannot restart: ") + std::strerror(error);
  if (updates.installed()) {
    const auto back = zelvora::updater::switchBack(updates.settings().programFolder);
    message += back ? "; the previous version was put back" : "; the previous version could not be put back: " +
                                                                  back.error().message;
  }
  fatal(message);
}

}  // namespace

int main(int argc, char** argv) {
  auto options = parseOptions(argc, argv);
  if (!options) {
    std::fprintf(stderr, "%s\n", options.error().c_str());
    return 2;
  }
  // Browser mode handles SIGINT/SIGTERM on a thread of its own; block them
  // before any thread starts so every thread inherits the mask.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  const bool browserMode = !options->serveUi.empty();
  if (browserMode) pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  // 1. Logging, and the crypto self-test: it takes about one key derivation,
  // so it runs while the rest starts; nothing can be unlocked before it passed.
  zelvora::log::setupLogging(zelvora::log::settingsFromEnvironment());
  auto selfTest = std::async(std::launch::async, [] { return zelvora::crypto::runCryptoSelfTest(); });
  // 2-3. The core's state: clock, executor, event channel, scheduler, session
  // and vault.
  AppContext context;
  context.createState();

  // 4. The shell: plug-ins in their order, then the core's commands.
  DesktopWindow window(options->automation);
  BrowserProcess browserProcess;
  const auto updaterSettings = updaterConfig();
  zelvora::updater::Updater updates({updaterSettings.endpoint, zelvora::updater::currentTarget(),
                                     zelvora::updater::currentArch(), APP_VERSION, updaterSettings.pubkey,
                                     executableDir()});
  context.plugins.dirs = resolveScopeDirs();
  context.plugins.sidecarDir = executableDir();
  context.plugins.events = &context.events;
  context.plugins.dialogs = browserMode ? nullptr : &window;
  context.plugins.process = browserMode ? static_cast<ProcessControl*>(&browserProcess) : &window;
  context.plugins.updater = &updates;
  // The desktop's notification area; browser mode's page lists the notices itself.
  if (!browserMode) {
    context.desktopNotifier = std::make_shared<FdoNotifier>(FdoNotifier::Options{
        .appName = PRODUCT_NAME, .appIcon = std::string(BUNDLE_IDENTIFIER), .desktopEntry = std::string(BUNDLE_IDENTIFIER)});
    context.raiseWindow = [&window] { window.present(); };
  }
  Router router;
  registerPlugins(router, context.plugins);
  registerCoreCommands(router, context);
  if (const auto twice = router.duplicateNames(); !twice.empty()) {
    std::string names;
    for (const auto& name : twice) names += (names.empty() ? "" : ", ") + name;
    fatal("error while running Zelvora desktop: commands registered twice: " + names);
  }

  // 5. The build-time configuration, on a thread with an 8 MiB stack.
  auto config = buildConfigOnLargeStack(context.plugins.dirs);
  if (!config) {
    if (config.error().kind == ConfigFailure::Kind::ThreadCreation) fatal(config.error().message);
    fatal("failed to build the Zelvora desktop configuration: " + config.error().message);
  }
  if (auto passed = selfTest.get(); !passed) {
    fatal("error while running Zelvora desktop: the cryptographic self-test failed (" + passed.error().message +
          "); refusing to handle any key");
  }
  router.setPermissions(*config->permissions);

  // 6. Run.
  if (browserMode) {
    auto address = parseListenAddress(options->serveUi);
    if (!address) fatal("error while running Zelvora desktop: " + address.error());
    BrowserServer server(router, context.events, newLaunchToken());
    if (auto bound = server.bind(*address); !bound) fatal("error while running Zelvora desktop: " + bound.error());
    browserProcess.attach(&server);
    context.startBackgroundTasks();
    zelvora::updater::forgetPreviousVersion(updates.settings().programFolder);
    // One write under stdout's lock: the log shares stdout, and a log line
    // landing between the label and the address broke the line callers read.
    const std::string line = "Zelvora UI: " + server.url() + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
    stopOnSignals(server, signals);
    server.run();
    context.stopBackgroundTasks();
    router.shutdown();
    if (browserProcess.restartRequested()) restartSelf(updates, argv);
    return browserProcess.exitCode();
  }

  auto ran = window.run(*config, router, context.events, [&context, &updates] {
    context.startBackgroundTasks();
    zelvora::updater::forgetPreviousVersion(updates.settings().programFolder);
  });
  // 7. A shell that cannot start ends the program with its cause.
  if (!ran) fatal("error while running Zelvora desktop: " + ran.error());
  context.stopBackgroundTasks();
  router.shutdown();
  if (window.restartRequested()) restartSelf(updates, argv);
  return window.exitCode();
}
