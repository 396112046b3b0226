// Crash points for the engine's crash-safety tests. When the environment
// variable ZELVORA_ENGINE_FAULT names a point ("after-pack", or "after-pack:3"
// for its third hit), the process kills itself with SIGKILL there, exactly as
// a power cut or an OOM kill would stop it. Unset, a point costs one atomic
// load. Points: "after-pack" (a pack is stored, nothing indexes it yet),
// "before-index", "after-index" (blobs indexed, snapshot manifest not yet
// written), "mid-restore".
//
// Thread safety: faultPoint() may be called from any thread.
#pragma once

#include <string_view>

namespace zelvora::engine {

void faultPoint(std::string_view name);

}  // namespace zelvora::engine
