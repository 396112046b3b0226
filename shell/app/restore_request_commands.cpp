// Restore requests for the page: the list with its figures, the answer, the
// pending count with its two timed reads, and the restore after acceptance.
//
// The core decides what the view shows: the rows' short forms and cut notes,
// the four figures, the badge's text, whether an answer may be sent, and the
// restore flow's banner. The polls push "restore_requests_pending" with each
// new count and "restore_requests_refresh" when the view's lists are due
// again (every 30 seconds while it is shown, and after a restore has been
// reported completed). The notes are the users' own words: nothing here logs
// them.
#include <algorithm>
#include <memory>
#include <string_view>

#include "core/api/restore_requests.h"
#include "core/flows/restore_request_flow.h"
#include "core/flows/restore_request_polls.h"
#include "core/flows/restore_request_rules.h"
#include "core/session/auth_state.h"
#include "shell/app/command_args.h"
#include "shell/app/registrars.h"

namespace zelvora::shell {

using nlohmann::json;

namespace {

// The most rows one list request asks for; total may still report more.
constexpr std::int64_t LIST_LIMIT = 100;

// The command reply and the pushed event share this shape, so the badge text always comes from
// flows::pendingBadge.
json pendingPayload(std::int64_t count) { return {{"count", count}, {"badge", flows::pendingBadge(count)}}; }

// {items: rows, total, figures} of one status filter ("" for all).
CommandResult listRequests(AppContext& context, const std::string& status) {
  const auto token = sessionAccessToken(context);
  if (!token || token->empty()) return fail("NOT_SIGNED_IN", "sign in to list restore requests");
  // An empty status becomes nullopt, which sends no filter and lists every status.
  auto listed = api::listRestoreRequests(token.get(), status.empty() ? std::nullopt : std::optional(status),
                                         LIST_LIMIT);
  if (!listed) return std::unexpected(api::toError(listed.error()));
  json rows = json::array();
  for (const auto& item : (*listed)["items"]) rows.push_back(flows::requestRow(item));
  return json{{"items", std::move(rows)},
              {"total", (*listed)["total"]},
              {"figures", flows::figuresOf((*listed)["items"], context.clock->now()).toJson()}};
}

}  // namespace

void registerRestoreRequestCommands(Router& router, AppContext& context) {
  // A raw pointer to the context's event hub, used by the poll and flow callbacks, so the context
  // must outlive them.
  auto events = &context.events;
  // Held weakly so the long-lived polls and flow do not keep the session alive; once it is gone,
  // their callbacks act as signed out.
  std::weak_ptr<session::AuthState> session = context.auth;
  // The polls get three callbacks: one that fetches the pending count, one that pushes each new
  // count, and one that asks the view to refresh.
  auto polls = std::make_shared<flows::RestoreRequestPolls>(
      *context.clock,
      [session]() -> base::Result<std::int64_t> {
        const auto auth = session.lock();
        const auto token = auth ? auth->accessToken() : nullptr;
        if (!token || token->empty()) return base::fail(base::Error::local("NOT_SIGNED_IN", "signed out"));
        // Limit 1, because only "total" is read from the reply.
        auto listed = api::listRestoreRequests(token.get(), std::string("pending"), 1);
        if (!listed) return base::fail(api::toError(listed.error()));
        return (*listed)["total"].get<std::int64_t>();
      },
      [events](std::int64_t count) { events->emit("restore_requests_pending", pendingPayload(count)); },
      [events] { events->emit("restore_requests_refresh", json{{"reason", "poll"}}); });
  // The auth subscription holds the polls weakly. Once the router's commands drop their strong
  // copies, later session changes are ignored.
  std::weak_ptr<flows::RestoreRequestPolls> weakPolls = polls;
  context.auth->subscribe([weakPolls](const json& state) {
    if (auto p = weakPolls.lock()) p->sessionChanged(state.value("isAuthenticated", false));
  });
  // Tells the polls the sign-in state at registration, besides the changes the subscription
  // reports later.
  polls->sessionChanged(context.auth->isAuthenticated());

  auto flow = std::make_shared<flows::RestoreRequestFlow>(
      *context.repo, context.executor, *context.clock,
      [session](const std::string& id, const json& body) -> flows::ApiResult<json> {
        const auto auth = session.lock();
        const auto token = auth ? auth->accessToken() : nullptr;
        if (!token || token->empty()) {
          // A signed-out completion call fails as an invalid request, not with the NOT_SIGNED_IN
          // code used by the commands.
          return std::unexpected(api::ApiFailure::invalidRequest("not signed in", nullptr));
        }
        return api::markRestoreRequestCompleted(token.get(), id, body);
      },
      [events] { events->emit("restore_requests_refresh", json{{"reason", "completed"}}); },
      [events](const json& event) { events->emit("flow_state", event); });

  router.add("restore_requests_list", [&context](const json& args) -> CommandResult {
    const std::string status = textArg(args, "status");
    // "" means every status; any other value is refused before the session is checked.
    static constexpr std::string_view STATUSES[] = {"", "pending", "accepted", "rejected", "completed", "expired"};
    if (std::find(std::begin(STATUSES), std::end(STATUSES), status) == std::end(STATUSES)) {
      return fail(INVALID_ARGUMENT, "status must be pending, accepted, rejected, completed or expired");
    }
    return listRequests(context, status);
  });
  router.add("restore_requests_pending", [polls](const json&) -> CommandResult {
    // Answers from the polls' last known count without a request to the service.
    return pendingPayload(polls->count());
  });
  router.add("restore_requests_watch", [polls](const json& args) -> CommandResult {
    const auto it = args.find("shown");
    if (it == args.end() || !it->is_boolean()) return fail(INVALID_ARGUMENT, "shown must be true or false");
    // shown must be a JSON boolean. It switches the timed view refreshes described above.
    polls->viewShown(it->get<bool>());
    return nullptr;
  });
  router.add("restore_requests_respond", [&context, flow](const json& args) -> CommandResult {
    const std::string id = textArg(args, "id");
    // The id and the answer body are checked before the token, so malformed input is refused even
    // when signed out.
    if (id.empty()) return fail(INVALID_ARGUMENT, "id is required");
    auto body = flows::answerBody(textArg(args, "status"), textArg(args, "notes"));
    if (!body) return std::unexpected(body.error());
    const auto token = sessionAccessToken(context);
    if (!token || token->empty()) return fail("NOT_SIGNED_IN", "sign in to answer restore requests");
    auto answered = api::respondToRestoreRequest(token.get(), id, *body);
    if (!answered) return std::unexpected(api::toError(answered.error()));
    json restore = nullptr;
    // The restore starts on the status in the service's reply, not on what the page asked for. If
    // flow->accepted fails, restore stays null and the answer is still reported.
    if (answered->value("status", "") == "accepted") {
      auto started = flow->accepted(*answered);
      if (started) restore = started->toJson();
    }
    return json{{"request", flows::requestRow(*answered)}, {"restore", std::move(restore)}};
  });

  router.add("restore_request_enter", [flow](const json&) { return answer(flow->enter()); });
  router.add("restore_request_state", [flow](const json&) -> CommandResult { return flow->state().toJson(); });
  router.add("restore_request_folder", [flow](const json& args) {
    const auto it = args.find("target_dir");
    std::optional<std::string> target;
    // Only a string target_dir is passed on; otherwise the flow gets nullopt.
    if (it != args.end() && it->is_string()) target = it->get<std::string>();
    return answer(flow->folder(textArg(args, "request_id"), std::move(target)));
  });
  router.add("restore_request_dismiss", [flow](const json&) { return answer(flow->dismiss()); });
}

}  // namespace zelvora::shell
