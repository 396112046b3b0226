// The offsite copy's commands: the signed-in account's S3-compatible target
// (added, changed, removed), a copy now, and its status for the settings and
// the dashboard. The secret access key comes in once, typed by the accountant,
// is sealed under the master key at once and never goes back: the page only
// learns that one is set.
#include "core/figures/offsite_figure.h"
#include "core/offsite/offsite_store.h"
#include "core/offsite/offsite_syncer.h"
#include "core/session/auth_state.h"
#include "core/api/query_string.h"
#include "core/vault/repo_state.h"
#include "shell/app/command_args.h"
#include "shell/app/registrars.h"

namespace zelvora::shell {

using nlohmann::json;

namespace {

// Reads the id from the session's account object. It gives nullopt when there is no account, no
// "id" member, or an id that is not a string, and every command below treats all three cases as
// signed out.
std::optional<std::string> accountOf(const AppContext& context) {
  const auto account = context.auth->account();
  if (!account || !account->contains("id") || !(*account)["id"].is_string()) return std::nullopt;
  return (*account)["id"].get<std::string>();
}

CommandResult notSignedIn() { return fail("NOT_SIGNED_IN", "sign in to set the offsite copy"); }

// The target as the page typed it; absent members are empty.
offsite::OffsiteTarget typedTarget(const json& args) {
  offsite::OffsiteTarget t;
  t.endpoint = textArg(args, "endpoint");
  t.bucket = textArg(args, "bucket");
  t.region = textArg(args, "region");
  t.prefix = textArg(args, "prefix");
  t.accessKeyId = textArg(args, "accessKeyId");
  const auto tls = args.find("disableTls");
  // TLS is turned off only when the member is a JSON boolean set to true; a string "true", a
  // number or an absent member leaves TLS on.
  t.disableTls = tls != args.end() && tls->is_boolean() && tls->get<bool>();
  return t;
}

// The typed key sits in a plain std::string only until it is copied into SecretBytes, and then
// that string is wiped. An absent or null member gives an empty holder, which save reads as "no
// new key".
base::SecretBytes typedSecret(const json& args) {
  std::string text = textArg(args, "secretAccessKey");
  auto held = base::SecretBytes::fromText(text);
  base::wipe(text);
  return held;
}

// Region, access key id and the TLS flag do not count here: only endpoint, bucket and prefix
// decide whether the old copy record still describes the same place.
bool sameLocation(const offsite::OffsiteTarget& a, const offsite::OffsiteTarget& b) {
  return a.endpoint == b.endpoint && a.bucket == b.bucket && a.prefix == b.prefix;
}

// Fields are validated before the secret is read, so a bad field gets its own code before the
// vault is touched. The old target is loaded before saveTarget overwrites it, because both the
// key-reuse branch and the location check need the old values.
CommandResult save(AppContext& context, const json& args) {
  const auto account = accountOf(context);
  if (!account) return notSignedIn();
  // validateTarget also normalises the target: an endpoint typed with scheme and trailing slash
  // comes back as host:port, and "ofis" comes back as "ofis/". Both sides of sameLocation are
  // compared in that form.
  auto target = offsite::validateTarget(typedTarget(args));
  if (!target) return std::unexpected(std::move(target.error()));
  auto secret = typedSecret(args);
  const auto existing = offsite::loadTarget(*account);

  std::string sealed;
  if (!secret.empty()) {
    if (auto ok = offsite::validateSecret(secret); !ok) return std::unexpected(std::move(ok.error()));
    // made starts out as the vault-locked error and is replaced only when withSecrets hands over a
    // non-null master key, so a locked vault ends in OFFSITE_VAULT_LOCKED.
    base::Result<std::string> made =
        base::fail(base::Error::local(offsite::OFFSITE_VAULT_LOCKED, "unlock the vault to set the secret key"));
    context.repo->withSecrets([&](const base::SecretBytes* key, const base::SecretBytes*) {
      if (key != nullptr) made = offsite::sealSecret(*key, secret);
    });
    // Cleared on both outcomes, before the early return on a sealing failure.
    secret.clear();
    if (!made) return std::unexpected(std::move(made.error()));
    sealed = std::move(*made);
  } else if (existing && existing->target.accessKeyId == target->accessKeyId) {
    sealed = existing->secretSealed;  // the key stays; only the other details changed
  } else {
    // With no typed secret, the stored sealed one is reused only for the same access key id. With
    // no earlier target, or with a new id, the save is refused, and details.field names the input
    // to mark.
    return fail(offsite::OFFSITE_SECRET_REQUIRED, "the secret access key is required", json{{"field", "secretAccessKey"}});
  }
  // The record holds the normalised target, the sealed secret and the clock's time as ISO UTC
  // text, which offsiteStatus returns as updatedAt.
  if (auto saved = offsite::saveTarget(*account, {*target, sealed, api::isoUtc(context.clock->now())}); !saved) {
    return std::unexpected(std::move(saved.error()));
  }
  // Another bucket or folder: the last copy's record speaks of the old one.
  if (existing && !sameLocation(existing->target, *target)) {
    // This runs only after the new target is stored; if forgetting fails, that target stays saved
    // and the error is returned.
    if (auto forgotten = offsite::forgetSyncRecord(*account); !forgotten) return std::unexpected(forgotten.error());
  }
  return json(nullptr);
}

}  // namespace

// Each part is read only when the one before it exists: account, then target, then sync record.
// syncing also needs a syncer. The sealed secret never enters the reply; secretSet is true
// whenever a target is stored.
json offsiteStatus(AppContext& context) {
  const auto account = accountOf(context);
  const auto stored = account ? offsite::loadTarget(*account) : std::nullopt;
  const auto last = stored ? offsite::loadSyncRecord(*account) : std::nullopt;
  const bool syncing = stored && context.offsite && context.offsite->syncing();
  json target = nullptr;
  if (stored) {
    target = stored->target.toJson();
    target["secretSet"] = true;
    target["updatedAt"] = stored->updatedAt;
  }
  json lastJson = last ? last->toJson() : json(nullptr);
  // The figure gets the same configured, syncing and last values as the reply. With a target and
  // no record yet, its state is "never".
  const json figure = figures::offsiteFigure({{"configured", stored.has_value()}, {"syncing", syncing}, {"last", lastJson}});
  return {{"target", std::move(target)}, {"syncing", syncing}, {"last", std::move(lastJson)}, {"figure", figure}};
}

void registerOffsiteCommands(Router& router, AppContext& context) {
  router.add("offsite_status", [&context](const json&) -> CommandResult {
    if (!accountOf(context)) return notSignedIn();
    return offsiteStatus(context);
  });
  // The status is recomputed after the save, so the reply and the "offsite_changed" event carry
  // the stored, normalised target. A refused save emits nothing.
  router.add("offsite_save", [&context](const json& args) -> CommandResult {
    auto saved = save(context, args);
    if (!saved) return saved;
    auto status = offsiteStatus(context);
    context.events.emit("offsite_changed", status);
    return status;
  });
  router.add("offsite_remove", [&context](const json&) -> CommandResult {
    const auto account = accountOf(context);
    if (!account) return notSignedIn();
    if (auto removed = offsite::removeTarget(*account); !removed) return std::unexpected(std::move(removed.error()));
    auto status = offsiteStatus(context);
    context.events.emit("offsite_changed", status);
    return status;
  });
  router.add("offsite_sync_now", [&context](const json&) -> CommandResult {
    if (!accountOf(context)) return notSignedIn();
    // The syncer is asked with the "settings" reason and its refusal comes back as the command's
    // error, for example OFFSITE_NOT_CONFIGURED once the target is removed.
    if (auto asked = context.offsite->request("settings"); !asked) return std::unexpected(std::move(asked.error()));
    return offsiteStatus(context);
  });
}

}  // namespace zelvora::shell
