// The offsite copy's line, as the dashboard and the settings show it: never
// silent about a failed copy. Computed from the account's offsite status
// (offsite_store.h's record) so that both views say the same:
//
//   input  {configured, syncing, last: {at, ok, bytes, objects, errorCode,
//           lastSuccessAt, lastSuccessBytes, failuresInRow} | null}
//   output null when no target is set, else {state, tone, line, at,
//           lastSuccessAt, size, code, failures}
//
// state: "syncing" while a copy runs or waits; "failed" (tone "warn") when the
// last copy failed; "ok" when it succeeded; "never" before the first. `at` is
// the last copy's end and `lastSuccessAt` the last good one's (ISO 8601; the
// page shows them in the window's language), `size` the bytes the last good
// copy sent. The line is the view's fixed Turkish text.
//
// Thread safety: a pure function.
#pragma once

#include <nlohmann/json.hpp>

namespace zelvora::figures {

nlohmann::json offsiteFigure(const nlohmann::json& status);

}  // namespace zelvora::figures
