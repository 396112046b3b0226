// The dialog plug-in: folder picker, save dialog and message boxes (also the
// yes/no confirmation, as a message with buttons "YesNo" or "OkCancel").
#include "shell/plugins/plugins.h"

namespace zelvora::shell {

using nlohmann::json;

namespace {
// Yields an empty string when args is not an object or the key is missing or not a string, so an
// absent title or default path reaches the host as "".
std::string text(const json& args, const char* key) {
  return args.is_object() && args.contains(key) && args[key].is_string() ? args[key].get<std::string>()
                                                                         : std::string();
}
// Every dialog command replies with this when the environment has no dialog host.
base::Error unavailable() {
  return {UNAVAILABLE, "dialogs need the desktop window", nullptr};
}
}  // namespace

void registerDialogPlugin(Router& router, const PluginEnvironment& env) {
  DialogHost* host = env.dialogs;
  router.addAsync("plugin:dialog|open", [host](const json& args, Router::Reply reply) {
    if (!host) return reply(std::unexpected(unavailable()));
    // Only directory: true with multiple false or absent is accepted; picking files or several
    // folders is refused before any dialog opens.
    if (!args.value("directory", false) || args.value("multiple", false)) {
      return reply(fail(INVALID_ARGUMENT, "only single folder selection is supported"));
    }
    host->pickFolder(text(args, "title"), text(args, "defaultPath"),
                     [reply](std::optional<std::string> path) {
                       // A cancelled picker replies with null, and a chosen folder replies with
                       // its path as a string.
                       reply(path ? json(*path) : json(nullptr));
                     });
  });
  router.addAsync("plugin:dialog|save", [host](const json& args, Router::Reply reply) {
    if (!host) return reply(std::unexpected(unavailable()));
    host->pickSaveFile(text(args, "title"), text(args, "defaultPath"),
                       [reply](std::optional<std::string> path) {
                         reply(path ? json(*path) : json(nullptr));
                       });
  });
  router.addAsync("plugin:dialog|message", [host](const json& args, Router::Reply reply) {
    if (!host) return reply(std::unexpected(unavailable()));
    // An empty text or "Ok" keeps the single Ok button; any other unknown text is refused before a
    // dialog is shown.
    const auto buttonsText = text(args, "buttons");
    DialogHost::Buttons buttons = DialogHost::Buttons::Ok;
    if (buttonsText == "YesNo") {
      buttons = DialogHost::Buttons::YesNo;
    } else if (buttonsText == "OkCancel") {
      buttons = DialogHost::Buttons::OkCancel;
    } else if (!buttonsText.empty() && buttonsText != "Ok") {
      return reply(fail(INVALID_ARGUMENT, "buttons must be Ok, OkCancel or YesNo"));
    }
    // The reply carries the user's boolean answer.
    host->message(text(args, "title"), text(args, "message"), buttons,
                  [reply](bool answer) { reply(json(answer)); });
  });
}

}  // namespace zelvora::shell
