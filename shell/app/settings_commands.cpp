// The settings view's figures: the space the account's snapshots take (the
// compressed sizes of the first 100), when the master password was last set
// (the service's key-derivation record), and the support channels this build
// was made with.
//
// The usage line reads "no backups yet" whenever the total is 0, a failed list
// included, so a failed list gives usage null rather than an error; the same
// for the key record's date.
#include <charconv>
#include <limits>

#include "core/api/master_kdf.h"
#include "core/api/snapshots.h"
#include "shell/app/command_args.h"
#include "shell/app/registrars.h"

#ifndef ZELVORA_SUPPORT_EMAIL
#define ZELVORA_SUPPORT_EMAIL "destek@zelvora.com.tr"
#endif
#ifndef ZELVORA_SUPPORT_FORM_URL
#define ZELVORA_SUPPORT_FORM_URL "https://zelvora.com.tr/iletisim"
#endif

namespace zelvora::shell {

using nlohmann::json;

namespace {

constexpr std::int64_t USAGE_SNAPSHOTS = 100;

// The sum of the records' size_compressed (decimal texts); a text that is not
// a whole number counts 0, and the sum stops at the largest value it can hold.
json usageOf(const json& snapshots) {
  std::uint64_t total = 0;
  std::size_t count = 0;
  for (const auto& snapshot : snapshots) {
    ++count;
    const auto& size = snapshot.value("size_compressed", json(nullptr));
    if (!size.is_string()) continue;
    const auto text = size.get<std::string>();
    std::uint64_t bytes = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), bytes);
    if (ec != std::errc{} || end != text.data() + text.size()) continue;
    total = bytes > std::numeric_limits<std::uint64_t>::max() - total ? std::numeric_limits<std::uint64_t>::max()
                                                                       : total + bytes;
  }
  return {{"totalBytes", std::to_string(total)}, {"count", count}};
}

}  // namespace

void registerSettingsCommands(Router& router, AppContext& context) {
  router.add("settings_overview", [&context](const json&) -> CommandResult {
    const auto token = sessionAccessToken(context);
    if (!token || token->empty()) return fail("NOT_SIGNED_IN", "sign in to see the settings");
    json usage = nullptr;
    if (auto listed = api::listSnapshots(token.get(), {.limit = USAGE_SNAPSHOTS})) usage = usageOf((*listed)["data"]);
    json changedAt = nullptr;
    if (auto setAt = api::getAccountMasterKdfSetAt(token.get()); setAt && *setAt) changedAt = **setAt;
    return json{{"usage", std::move(usage)},
                {"masterPasswordChangedAt", std::move(changedAt)},
                {"support", {{"email", ZELVORA_SUPPORT_EMAIL}, {"formUrl", ZELVORA_SUPPORT_FORM_URL}}}};
  });
}

}  // namespace zelvora::shell
