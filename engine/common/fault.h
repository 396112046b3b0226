// Crash points for the engine's crash-safety tests. When the environment
// variable ZELVORA_ENGINE_FAULT names a point ("after-pack", or "after-pack:3"
// for its third hit), the process kills itself with SIGKILL there, exactly as
// a power cut or an OOM kill would stop it. Unset, a point costs one atomic
// load. Points: "after-pack" (a pack is stored, nothing indexes it yet),
// "before-index", "after-index" (blobs indexed, snapshot manifest not yet
// written), "mid-restore" (a file restored), "restore-temp" (a temporary
// created), and maintenance's "maintenance-after-copy" (live blobs copied
// to new packs, not indexed), "maintenance-after-mark", "maintenance-after-
// index" (merged index written, old ones still there), "maintenance-after-
// old-index" (doomed packs no longer indexed, still on disk) and
// "maintenance-mid-delete" (after each deleted pack).
//
// Thread safety: faultPoint() may be called from any thread.
#pragma once

#include <string_view>

namespace zelvora::engine {

void faultPoint(std::string_view name);

}  // namespace zelvora::engine
