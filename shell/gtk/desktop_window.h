// DesktopWindow: the main window (GTK 4 + WebKitGTK 6.0). It serves the
// embedded page under the "zelvora://app/" scheme with the content policy as
// a response header, carries bridge calls from the page's script messages to
// the Router and answers by evaluating window.__zelvoraBridge.resolve/event,
// refuses navigation away from the app's origin (external links open in the
// system browser), and provides the native dialogs and process control of the
// plug-ins.
//
// Thread safety: construct, run() and destroy on the main thread. The
// DialogHost and ProcessControl methods may be called from any thread; they
// hand their work to the main loop.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "shell/app/shell_config.h"
#include "shell/plugins/plugins.h"
#include "shell/router/event_hub.h"
#include "shell/router/router.h"

namespace zelvora::shell {

inline constexpr const char* APP_SCHEME = "zelvora";
inline constexpr const char* APP_ORIGIN = "zelvora://app";

class DesktopWindow final : public DialogHost, public ProcessControl {
 public:
  // With `automation`, WebKitWebDriver may drive the window (tests only).
  explicit DesktopWindow(bool automation);
  ~DesktopWindow() override;

  // Creates the window from `config`, runs `startupHook`, then the main loop
  // until the window closes or exit()/restart() is called. Gives an error text
  // when the window cannot be created.
  std::expected<void, std::string> run(const ShellConfig& config, Router& router, EventHub& events,
                                       const std::function<void()>& startupHook);
  int exitCode() const { return exitCode_; }
  bool restartRequested() const { return restart_; }

  void pickFolder(const std::string& title, const std::string& defaultPath,
                  std::function<void(std::optional<std::string>)> done) override;
  void pickSaveFile(const std::string& title, const std::string& defaultPath,
                    std::function<void(std::optional<std::string>)> done) override;
  void message(const std::string& title, const std::string& text, Buttons buttons,
               std::function<void(bool)> done) override;
  void exit(int code) override;
  void restart() override;
  // Brings the window to the front (a desktop notification was clicked).
  // Safe from any thread.
  void present();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
  bool automation_;
  std::atomic<int> exitCode_{0};
  std::atomic<bool> restart_{false};
};

}  // namespace zelvora::shell
