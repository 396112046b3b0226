#include "shell/gtk/rendering.h"

#include <string_view>

namespace zelvora::shell {

bool lightRendering() {
  const char* choice = g_getenv("ZELVORA_RENDERING");
  return choice == nullptr || std::string_view(choice) != "gpu";
}

void chooseRenderer() {
  if (!lightRendering()) return;
  g_setenv("GSK_RENDERER", "cairo", FALSE);
  // Without GL, GDK also skips choosing an X visual through EGL at start-up
  // (about 10 MiB of Mesa state in the program). WebKit then logs once that it
  // disabled hardware acceleration, which is what is wanted here.
  g_setenv("GDK_DEBUG", "gl-disable", FALSE);
}

void applyRendering(WebKitWebContext* context, WebKitSettings* settings) {
  if (!lightRendering()) return;
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  // Everything the page loads comes from the program's own asset table, once:
  // a cache would hold copies of what is already in memory.
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
}

}  // namespace zelvora::shell
