/*
 * Assembles the shell's configuration from values fixed at build time: the window settings from
 * identity constants, the content policy, and the embedded asset table. It adds the main window's
 * permission document, resolved against the given scope folders, and the updater endpoint and key.
 * buildConfigOnLargeStack runs this on a thread with a chosen stack size. It turns a thrown
 * exception or a failed thread creation into a ConfigFailure that start-up can stop with.
 */
#include "shell/app/shell_config.h"

#include <exception>

#include "base/large_stack_thread.h"
#include "shell/app/identity.h"
#include "shell/assets/asset_table.h"
#include "shell/assets/content_policy.h"
#include "shell/permissions/main_window.h"

// ZELVORA_UPDATE_PUBKEY: the build's update signing key (see shell/CMakeLists.txt).
#include "update_public_key.h"
#include "shell/app/app_context.h"

namespace zelvora::shell {

// Fails with a text when the start page is not in the embedded table, or when the permission
// document does not parse or does not load. Exceptions from callees are not caught here.
std::expected<ShellConfig, std::string> buildShellConfig(const ScopeDirs& dirs) {
  ShellConfig config;
  config.window.label = WINDOW_LABEL;
  config.window.page = "index.html";
  config.window.title = WINDOW_TITLE;
  config.window.width = WINDOW_WIDTH;
  config.window.height = WINDOW_HEIGHT;
  config.window.minWidth = WINDOW_MIN_WIDTH;
  config.window.minHeight = WINDOW_MIN_HEIGHT;
  config.contentSecurityPolicy = contentSecurityPolicy();
  config.assetCount = assetEntries().size();
  // Asset paths are root-relative, so the page "index.html" is looked up as "/index.html".
  if (!findAsset("/" + config.window.page)) return std::unexpected("the embedded page has no " + config.window.page);

  // With exceptions turned off, bad JSON gives a discarded value instead of throwing, and the next
  // line checks for it.
  const auto document = nlohmann::json::parse(mainWindowPermissionDocument(), nullptr, false);
  if (document.is_discarded()) return std::unexpected("the permission document is not valid JSON");
  auto permissions = PermissionSet::load(document, dirs);
  if (!permissions) return std::unexpected("the permission document is invalid: " + permissions.error());
  // Held as a shared pointer to const, so copies of the config share one set that cannot be
  // changed.
  config.permissions = std::make_shared<const PermissionSet>(std::move(*permissions));

  config.updater = updaterConfig();
  return config;
}

UpdaterConfig updaterConfig() {
  UpdaterConfig updater;
  // The placeholders stay unexpanded in the stored endpoint.
  updater.endpoint = serviceOrigin() + "/v1/desktop/update/{{target}}/{{arch}}/{{current_version}}";
  updater.pubkey = ZELVORA_UPDATE_PUBKEY;
  return updater;
}

std::expected<ShellConfig, ConfigFailure> buildConfigOnLargeStack(const ScopeDirs& dirs, std::size_t stackSize) {
  // Starts as an error, so the result never holds a config unless the build actually ran. The ran
  // check below reports a thread failure first.
  std::expected<ShellConfig, std::string> result = std::unexpected(std::string("not built"));
  const bool ran = base::runWithStack(stackSize, [&] {
    try {
      result = buildShellConfig(dirs);
    } catch (const std::exception& e) {
      // No exception leaves the worker thread. Its text comes back and is reported as a Build
      // failure.
      result = std::unexpected(std::string(e.what()));
    }
  });
  // A thread that could not be started is reported before any build result, because the result
  // then holds only the initial "not built" text.
  if (!ran) return std::unexpected(ConfigFailure{ConfigFailure::Kind::ThreadCreation, THREAD_FAILURE_MESSAGE});
  if (!result) return std::unexpected(ConfigFailure{ConfigFailure::Kind::Build, result.error()});
  return std::move(*result);
}

}  // namespace zelvora::shell
