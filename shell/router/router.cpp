/*
 * Runs named commands on a worker pool after a permission check. add() wraps a synchronous handler
 * as an asynchronous one, so dispatch() handles both the same way: it posts the call to the pool,
 * wraps done in a Reply that passes on only the first answer, checks the permission set, looks up
 * the handler and turns a thrown exception into INTERNAL_ERROR. invoke() waits for that same path
 * through a promise.
 */
#include "shell/router/router.h"

#include <atomic>
#include <exception>
#include <future>

#include <boost/asio/post.hpp>

namespace zelvora::shell {

using nlohmann::json;

Router::Router(const PermissionSet& permissions, std::size_t workers)
    : permissions_(&permissions), pool_(workers) {}

Router::Router(std::size_t workers) : pool_(workers) {}

Router::~Router() { shutdown(); }

// stop() takes no further work and join() waits for the worker threads, so no handler is running
// once this returns.
void Router::shutdown() {
  pool_.stop();
  pool_.join();
}

void Router::add(const std::string& command, SyncHandler handler) {
  addAsync(command, [handler = std::move(handler)](const json& args, Reply reply) { reply(handler(args)); });
}

std::vector<std::string> Router::names() const {
  std::vector<std::string> names;
  names.reserve(handlers_.size());
  for (const auto& [name, handler] : handlers_) names.push_back(name);
  return names;
}

void Router::addAsync(const std::string& command, AsyncHandler handler) {
  if (!handlers_.emplace(command, std::move(handler)).second) duplicates_.push_back(command);
}

void Router::dispatch(const std::string& command, const json& args, Done done) {
  boost::asio::post(pool_, [this, command, args, done = std::move(done)]() mutable {
    // The flag is shared by every copy of reply, because an asynchronous handler may keep a copy
    // and answer later from another thread.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    Reply reply = [answered, done](CommandResult result) {
      if (answered->exchange(true)) return;  // a handler may answer only once
      done(toEnvelope(result));
    };
    const PermissionSet* permissions = permissions_.load();
    if (!permissions) return reply(fail(PERMISSION_DENIED, "the permission set is not loaded"));
    // The check runs before the lookup, so a name that is not granted is refused even when it has
    // no handler; the handler is given the checked arguments, not the raw ones.
    const auto checked = permissions->check(command, args);
    if (!checked) return reply(std::unexpected(checked.error()));
    const auto it = handlers_.find(command);
    if (it == handlers_.end()) {
      return reply(fail(UNKNOWN_COMMAND, "unknown command " + command, {{"command", command}}));
    }
    try {
      it->second(*checked, reply);
    } catch (const std::exception& e) {
      reply(fail(INTERNAL_ERROR, std::string("command failed: ") + e.what()));
    } catch (...) {
      reply(fail(INTERNAL_ERROR, "command failed"));
    }
  });
}

json Router::invoke(const std::string& command, const json& args) {
  auto promise = std::make_shared<std::promise<json>>();
  auto future = promise->get_future();
  dispatch(command, args, [promise](json envelope) { promise->set_value(std::move(envelope)); });
  return future.get();
}

}  // namespace zelvora::shell
