// Every command registrar of the shell, in the order main() calls them: the
// plug-ins, then the core's commands (which register the vault's store
// plug-in, the session, flow and scheduler commands). Each adds its commands
// to the router; a name registered twice stops the program at start-up.
//
// Thread safety: call on the main thread before the router dispatches.
#pragma once

#include <memory>

#include "base/secret_bytes.h"

#include "shell/app/app_context.h"
#include "shell/plugins/plugins.h"
#include "shell/router/router.h"

namespace zelvora::shell {

// The plug-ins, in start-up order (shell/plugins/small_plugins.cpp).
void registerPlugins(Router& router, const PluginEnvironment& env);

// The core's own commands: app_info, vault_state, then the store plug-in, the
// session, flow and scheduler commands below (shell/app/core_commands.cpp).
void registerCoreCommands(Router& router, AppContext& context);

// plugin:store|* over the vault's store files (shell/app/vault_store_plugin.cpp).
void registerVaultStorePlugin(Router& router);

// session_state, auth_login, auth_logout (shell/app/session_commands.cpp).
void registerSessionCommands(Router& router, AppContext& context);

// The setup and unlock flows' commands (shell/app/flow_commands.cpp).
void registerFlowCommands(Router& router, AppContext& context);

// The job views' commands: list, detail, runs, wizard, changes
// (shell/app/job_commands.cpp).
void registerJobCommands(Router& router, AppContext& context);

// The manual backup and restore flows, the snapshot list and the folder
// chooser's listing (shell/app/backup_restore_commands.cpp). The listing
// checks folders against the router's permission set.
void registerBackupRestoreCommands(Router& router, AppContext& context);

// Restore requests: list, answer, the pending count's polls and the restore
// after acceptance (shell/app/restore_request_commands.cpp).
void registerRestoreRequestCommands(Router& router, AppContext& context);

// The settings view's figures (shell/app/settings_commands.cpp).
void registerSettingsCommands(Router& router, AppContext& context);

// The dashboard's figures and its PDF report with the runs' CSV
// (shell/app/dashboard_commands.cpp). The report's path is checked against
// the router's permission set.
void registerDashboardCommands(Router& router, AppContext& context);

// The snapshot browser: listing, search, comparison, preview and the restore
// of selected entries (shell/app/browse_commands.cpp).
void registerBrowseCommands(Router& router, AppContext& context);

// Desktop notifications: the poller with the session and the vault, and the
// page's own list in browser mode (shell/app/notification_commands.cpp).
void registerNotificationCommands(Router& router, AppContext& context);
// The offsite copy's target, last copy and status line for the settings and
// the dashboard (shell/app/offsite_commands.cpp).
void registerOffsiteCommands(Router& router, AppContext& context);
// The status those commands and the "offsite_changed" event carry: null
// target when none is set or nobody is signed in.
nlohmann::json offsiteStatus(AppContext& context);

// The signed-in session's token for the scheduler's job-list request; null when
// signed out (shell/app/session_commands.cpp).
std::shared_ptr<const base::SecretBytes> sessionAccessToken(AppContext& context);

}  // namespace zelvora::shell
