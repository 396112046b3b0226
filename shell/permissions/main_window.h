// The main window's permission document (shell/permissions/main_window.json),
// embedded into the program at build time: nothing of it is read at run time.
#pragma once

namespace zelvora::shell {
const char* mainWindowPermissionDocument();
}
