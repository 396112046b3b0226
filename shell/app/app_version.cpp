// The program's version: a setting of the build (ZELVORA_APP_VERSION). The
// update tests link a second copy of the program with a newer one.
#include "shell/app/identity.h"

#ifndef ZELVORA_APP_VERSION
#error "ZELVORA_APP_VERSION must be set by the build"
#endif

namespace zelvora::shell {
extern const char* const APP_VERSION = ZELVORA_APP_VERSION;
}  // namespace zelvora::shell
