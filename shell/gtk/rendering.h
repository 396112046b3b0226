// How the window draws. The page shows forms and tables, which GTK's cairo
// renderer and WebKit's non-composited painting draw at a fraction of the
// memory the GL paths take on software Mesa (the usual case on office
// machines without a GPU driver, and under Xvfb): measured with
// e2e/window/measure.mjs, the window's processes hold about 130 MiB less at
// the sign-in form. ZELVORA_RENDERING=gpu keeps GTK's and WebKit's own choices
// for a machine whose GPU makes them worth it.
#pragma once

#include <webkit/webkit.h>

namespace zelvora::shell {

// True unless ZELVORA_RENDERING=gpu.
bool lightRendering();

// Before gtk_init: GTK's renderer (an explicit GSK_RENDERER wins).
void chooseRenderer();

// The web view's and its context's drawing and caching settings.
void applyRendering(WebKitWebContext* context, WebKitSettings* settings);

}  // namespace zelvora::shell
