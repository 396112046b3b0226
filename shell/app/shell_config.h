// ShellConfig: the build-time configuration of the desktop shell (identity,
// main window, content policy, asset table, permission set, plug-in
// settings). Nothing of it is read from a file at run time.
//
// It is large, so start-up builds it on a thread of its own with an 8 MiB
// stack (buildConfigOnLargeStack) and waits for it.
#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <string>

#include "shell/permissions/permission_set.h"

namespace zelvora::shell {

struct WindowConfig {
  std::string label;
  std::string page;  // the start page of the embedded page
  std::string title;
  int width = 0, height = 0;
  int minWidth = 0, minHeight = 0;
  bool resizable = true, maximizable = true, minimizable = true, closable = true;
  bool decorations = true, visible = true, focused = true, focusable = true;
  bool fullscreen = false, maximized = false, transparent = false, alwaysOnTop = false, alwaysOnBottom = false,
       skipTaskbar = false, centered = false;
};

struct UpdaterConfig {
  bool active = true;
  bool dialog = false;          // the page draws the update strip
  // The configured service's update endpoint, with {{target}}, {{arch}},
  // {{current_version}}.
  std::string endpoint;
  std::string pubkey;           // Ed25519 public key (a build setting; empty = none set)
  std::string installMode = "passive";
};

struct ShellConfig {
  WindowConfig window;
  std::string contentSecurityPolicy;
  std::size_t assetCount = 0;
  std::shared_ptr<const PermissionSet> permissions;
  UpdaterConfig updater;
  bool shellOpen = false;  // the child-process plug-in opens no files or links
};

std::expected<ShellConfig, std::string> buildShellConfig(const ScopeDirs& dirs);

// The updater's part of it: the service's update endpoint and the build's key.
UpdaterConfig updaterConfig();

// Fatal start-up failures, with the texts the program stops with.
struct ConfigFailure {
  enum class Kind { ThreadCreation, Build } kind;
  std::string message;
};
inline constexpr const char* THREAD_FAILURE_MESSAGE = "unable to create thread with 8MiB stack";
inline constexpr std::size_t CONFIG_STACK_SIZE = 8U * 1024U * 1024U;

// Runs buildShellConfig on a thread with an 8 MiB stack and waits for it.
std::expected<ShellConfig, ConfigFailure> buildConfigOnLargeStack(const ScopeDirs& dirs,
                                                                  std::size_t stackSize = CONFIG_STACK_SIZE);

}  // namespace zelvora::shell
