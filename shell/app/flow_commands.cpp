// The first-run setup and vault unlock flows as commands for the page. The
// flows decide (lengths, attempt limits, lock-outs, key handling); the page
// sends actions and draws the state it gets back and the "flow_state" events
// pushed while a step runs. Passwords arrive here and go no further than the
// flow, which wipes them.
#include "base/clock.h"
#include "core/flows/live_services.h"
#include "core/flows/setup_flow.h"
#include "core/flows/unlock_flow.h"
#include "shell/app/registrars.h"

namespace zelvora::shell {

using nlohmann::json;

namespace {

// A reply of a flow: {state, navigate}, or a refusal while a step runs.
CommandResult fromFlow(json reply) {
  if (reply.contains("error")) {
    return fail(reply["error"].value("code", "FLOW_BUSY"), reply["error"].value("message", ""));
  }
  return reply;
}

std::string textArg(const json& args, const char* name) {
  auto it = args.find(name);
  return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

void registerFlowCommands(Router& router, AppContext& context) {
  auto services = flows::makeLiveFlowServices(*context.auth, context.executor);
  auto sink = [events = &context.events](const json& event) { events->emit("flow_state", event); };
  static base::SystemClock clock;
  auto setup = std::make_shared<flows::SetupFlow>(services, *context.repo, sink);
  auto unlock = std::make_shared<flows::UnlockFlow>(services, *context.repo, clock, sink);

  router.add("setup_enter", [setup](const json&) { return fromFlow(setup->enter()); });
  router.add("setup_state", [setup](const json&) -> CommandResult { return json{{"state", setup->state()}, {"navigate", nullptr}}; });
  router.add("setup_after_login", [setup](const json&) { return fromFlow(setup->afterLogin()); });
  router.add("setup_submit_master", [setup](const json& args) {
    return fromFlow(setup->submitMasterPassword(textArg(args, "password"), textArg(args, "confirmation")));
  });
  router.add("setup_continue_recovery", [setup](const json& args) {
    return fromFlow(setup->continueFromRecoveryKey(args.value("acknowledged", false)));
  });
  router.add("setup_init_repo", [setup](const json&) { return fromFlow(setup->initRepository()); });

  router.add("unlock_enter", [unlock](const json&) { return fromFlow(unlock->enter()); });
  router.add("unlock_state", [unlock](const json&) -> CommandResult { return json{{"state", unlock->state()}, {"navigate", nullptr}}; });
  router.add("unlock_submit", [unlock](const json& args) { return fromFlow(unlock->submit(textArg(args, "password"))); });
  router.add("unlock_leave", [unlock](const json&) -> CommandResult {
    unlock->leave();
    return json{{"state", unlock->state()}, {"navigate", nullptr}};
  });
}

}  // namespace zelvora::shell
