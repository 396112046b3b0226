// The core's flows as commands for the page. The flows decide (lengths,
// attempt limits, lock-outs, key handling); the page sends actions and draws
// the state it gets back and the "flow_state" events pushed while a step
// runs. A flow's refusal (FLOW_BUSY, FLOW_WRONG_STEP) is the command's error.
//
// A new flow registers here the same way: create it over the live services
// and the event sink, let it hear of session changes when it holds anything
// of the account, and add one command per action, each turning the flow's
// FlowResult into the bridge's result with `answer`. Secrets typed by the
// user (passwords) are taken with `secretArg`: into locked memory at once,
// the plain copy wiped.
#include "base/clock.h"
#include "core/flows/live_services.h"
#include "core/flows/setup_flow.h"
#include "core/flows/unlock_flow.h"
#include "shell/app/command_args.h"
#include "shell/app/registrars.h"

namespace zelvora::shell {

using nlohmann::json;

namespace {

base::SecretBytes secretArg(const json& args, const char* name) {
  std::string text = textArg(args, name);
  auto held = base::SecretBytes::fromText(text);
  base::wipe(text);
  return held;
}

// The account id in the session's public state, or none when signed out.
std::optional<std::string> accountIdOf(const json& session) {
  if (!session.value("isAuthenticated", false)) return std::nullopt;
  const auto& account = session["account"];
  if (!account.is_object() || !account.contains("id") || !account["id"].is_string()) return std::nullopt;
  return account["id"].get<std::string>();
}

}  // namespace

void registerFlowCommands(Router& router, AppContext& context) {
  auto services = flows::makeLiveFlowServices(*context.auth, context.executor);
  auto sink = [events = &context.events](const json& event) { events->emit("flow_state", event); };
  static base::SystemClock clock;
  auto setup = std::make_shared<flows::SetupFlow>(services, *context.repo, sink);
  auto unlock = std::make_shared<flows::UnlockFlow>(services, *context.repo, clock, sink);
  // The wizard's keys and form belong to the account signed in.
  context.auth->subscribe([setup](const json& session) { setup->sessionChanged(accountIdOf(session)); });

  router.add("setup_enter", [setup](const json&) { return answer(setup->enter()); });
  router.add("setup_state", [setup](const json&) -> CommandResult { return setup->state().toJson(); });
  router.add("setup_sign_in", [setup](const json& args) {
    return answer(setup->signIn(textArg(args, "email"), secretArg(args, "password"), textArg(args, "totp_code")));
  });
  // Kept until the page signs in with setup_sign_in.
  router.add("setup_after_login", [setup](const json&) { return answer(setup->afterSignIn()); });
  router.add("setup_submit_master", [setup](const json& args) {
    return answer(setup->submitMasterPassword(secretArg(args, "password"), secretArg(args, "confirmation")));
  });
  router.add("setup_continue_recovery", [setup](const json& args) {
    return answer(setup->continueFromRecoveryKey(args.value("acknowledged", false)));
  });
  router.add("setup_init_repo", [setup](const json&) { return answer(setup->initRepository()); });
  router.add("setup_restore_offsite", [setup](const json& args) {
    auto target = offsite::OffsiteTarget::fromJson(args);
    return answer(setup->restoreFromOffsite(std::move(target), secretArg(args, "secretAccessKey")));
  });

  router.add("unlock_enter", [unlock](const json&) { return answer(unlock->enter()); });
  router.add("unlock_state", [unlock](const json&) -> CommandResult { return unlock->state().toJson(); });
  router.add("unlock_submit", [unlock](const json& args) { return answer(unlock->submit(secretArg(args, "password"))); });
  router.add("unlock_leave", [unlock](const json&) { return answer(unlock->leave()); });
}

}  // namespace zelvora::shell
