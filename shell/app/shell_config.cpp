#include "shell/app/shell_config.h"

#include <pthread.h>

#include "shell/app/identity.h"
#include "shell/assets/asset_table.h"
#include "shell/assets/content_policy.h"
#include "shell/permissions/main_window.h"

#ifndef ZELVORA_UPDATE_PUBKEY
#define ZELVORA_UPDATE_PUBKEY ""
#endif

namespace zelvora::shell {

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
  if (!findAsset("/" + config.window.page)) return std::unexpected("the embedded page has no " + config.window.page);

  const auto document = nlohmann::json::parse(mainWindowPermissionDocument(), nullptr, false);
  if (document.is_discarded()) return std::unexpected("the permission document is not valid JSON");
  auto permissions = PermissionSet::load(document, dirs);
  if (!permissions) return std::unexpected("the permission document is invalid: " + permissions.error());
  config.permissions = std::make_shared<const PermissionSet>(std::move(*permissions));

  config.updater.endpoint =
      std::string(PRODUCTION_API_ORIGIN) + "/v1/desktop/update/{{target}}/{{arch}}/{{current_version}}";
  config.updater.pubkey = ZELVORA_UPDATE_PUBKEY;
  return config;
}

namespace {
struct Job {
  const ScopeDirs* dirs;
  std::expected<ShellConfig, std::string> result = std::unexpected(std::string("not built"));
};
void* buildOnThread(void* arg) {
  auto* job = static_cast<Job*>(arg);
  try {
    job->result = buildShellConfig(*job->dirs);
  } catch (const std::exception& e) {
    job->result = std::unexpected(std::string(e.what()));
  }
  return nullptr;
}
}  // namespace

std::expected<ShellConfig, ConfigFailure> buildConfigOnLargeStack(const ScopeDirs& dirs, std::size_t stackSize) {
  Job job{&dirs};
  pthread_attr_t attr;
  pthread_t thread;
  if (pthread_attr_init(&attr) != 0) return std::unexpected(ConfigFailure{ConfigFailure::Kind::ThreadCreation, THREAD_FAILURE_MESSAGE});
  const bool created = pthread_attr_setstacksize(&attr, stackSize) == 0 &&
                       pthread_create(&thread, &attr, buildOnThread, &job) == 0;
  pthread_attr_destroy(&attr);
  if (!created) return std::unexpected(ConfigFailure{ConfigFailure::Kind::ThreadCreation, THREAD_FAILURE_MESSAGE});
  pthread_join(thread, nullptr);
  if (!job.result) return std::unexpected(ConfigFailure{ConfigFailure::Kind::Build, job.result.error()});
  return std::move(*job.result);
}

}  // namespace zelvora::shell
