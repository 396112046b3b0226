// The shell's plug-ins: the operations the page reaches as
// "plugin:<plugin>|<operation>". They register with the Router in the order
// of start-up: child process, file system, dialog, updater, process; then the
// path, application and event facilities. (The key-value store plug-in works
// on the vault's store files and registers with the core's commands.)
//
// Every handler runs on a router worker thread after the PermissionSet has
// checked the call (file-system paths arrive canonical and inside the scope;
// child-process calls name an allowed sidecar).
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/updater/updater.h"
#include "shell/permissions/permission_set.h"
#include "shell/router/event_hub.h"
#include "shell/router/router.h"

namespace zelvora::shell {

// Native dialogs, provided by the window. Each method is called on a worker
// thread, must show its dialog on the UI thread and call `done` exactly once.
class DialogHost {
 public:
  enum class Buttons { Ok, OkCancel, YesNo };
  virtual ~DialogHost() = default;
  virtual void pickFolder(const std::string& title, const std::string& defaultPath,
                          std::function<void(std::optional<std::string>)> done) = 0;
  virtual void pickSaveFile(const std::string& title, const std::string& defaultPath,
                            std::function<void(std::optional<std::string>)> done) = 0;
  // Gives true for "Ok"/"Yes", false for "Cancel"/"No" or a closed dialog.
  virtual void message(const std::string& title, const std::string& text, Buttons buttons,
                       std::function<void(bool)> done) = 0;
};

// Ends or restarts the program (the process plug-in). Called on a worker
// thread; the implementation hands the request to the UI loop.
class ProcessControl {
 public:
  virtual ~ProcessControl() = default;
  virtual void exit(int code) = 0;
  virtual void restart() = 0;
};

struct PluginEnvironment {
  ScopeDirs dirs;                       // $APPDATA is the application data folder
  std::filesystem::path sidecarDir;     // where "binaries/<name>" programs live
  EventHub* events = nullptr;
  DialogHost* dialogs = nullptr;        // null in browser mode: dialogs are unavailable
  ProcessControl* process = nullptr;
  updater::Updater* updater = nullptr;  // null: no update is ever offered
};

void registerShellPlugin(Router& router, const PluginEnvironment& env);
void registerFsPlugin(Router& router);
void registerDialogPlugin(Router& router, const PluginEnvironment& env);
// check, download, install, download_and_install over the Updater; progress
// goes to the page as "update_progress" events (shell/plugins/updater_plugin.cpp).
void registerUpdaterPlugin(Router& router, const PluginEnvironment& env);
void registerProcessPlugin(Router& router, const PluginEnvironment& env);
void registerPathPlugin(Router& router, const PluginEnvironment& env);
void registerAppPlugin(Router& router);
void registerEventPlugin(Router& router, const PluginEnvironment& env);

// The events the core and the plug-ins send (the session, the vault, a flow's
// state, a sidecar's output and end, progress): the page hears them but cannot
// send them, so nothing it emits can pass for the core's word.
bool isCoreEvent(std::string_view name);

// All of the above, in start-up order: registerPlugins in shell/app/registrars.h.

}  // namespace zelvora::shell
