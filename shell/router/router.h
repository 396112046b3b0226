// Router: the one command router of the shell, shared by both transports (the
// window's script messages and browser mode's HTTP). Every call is checked
// against the window's PermissionSet before any handler runs; a command that
// passes the check but has no handler is answered "UNKNOWN_COMMAND".
//
// Handlers never run on the caller's thread: they run on the router's worker
// pool, so the GTK main thread is never blocked. Handlers that need the UI
// thread (dialogs) are asynchronous: they hand the work to the UI thread and
// reply from there.
//
// A command name is registered once: a second add() of a name keeps the first
// handler and is reported by duplicateNames(), which start-up checks (the
// program refuses to start rather than run a handler nobody meant).
//
// Thread safety: register handlers before the first dispatch(); after that,
// dispatch() and invoke() may be called from any thread. The destructor waits
// for running handlers.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/thread_pool.hpp>
#include <nlohmann/json.hpp>

#include "shell/permissions/permission_set.h"
#include "shell/router/command_error.h"

namespace zelvora::shell {

class Router {
 public:
  // Called exactly once with the result; may be called from any thread.
  using Reply = std::function<void(CommandResult)>;
  using SyncHandler = std::function<CommandResult(const nlohmann::json& args)>;
  using AsyncHandler = std::function<void(const nlohmann::json& args, Reply reply)>;
  // Receives the response envelope {"ok":...}; called on a worker thread.
  using Done = std::function<void(nlohmann::json envelope)>;

  explicit Router(const PermissionSet& permissions, std::size_t workers = 4);
  // A router whose permission set arrives later (setPermissions); until then
  // every call is refused.
  explicit Router(std::size_t workers = 4);
  void setPermissions(const PermissionSet& permissions) { permissions_ = &permissions; }
  // The permission set calls are checked against; null until it is set.
  [[nodiscard]] const PermissionSet* permissions() const { return permissions_.load(); }
  ~Router();
  Router(const Router&) = delete;
  Router& operator=(const Router&) = delete;

  void add(const std::string& command, SyncHandler handler);
  void addAsync(const std::string& command, AsyncHandler handler);
  bool has(const std::string& command) const { return handlers_.contains(command); }
  // Names that were registered more than once, in order; empty when each name
  // was registered once.
  [[nodiscard]] const std::vector<std::string>& duplicateNames() const { return duplicates_; }
  // Every registered command, in name order (the bridge contract's test).
  std::vector<std::string> names() const;

  void dispatch(const std::string& command, const nlohmann::json& args, Done done);
  // Dispatches and waits for the envelope. Never call it on the UI thread.
  nlohmann::json invoke(const std::string& command, const nlohmann::json& args);

  // Stops taking work and waits for running handlers.
  void shutdown();

 private:
  std::atomic<const PermissionSet*> permissions_{nullptr};
  std::map<std::string, AsyncHandler> handlers_;
  std::vector<std::string> duplicates_;
  boost::asio::thread_pool pool_;
};

}  // namespace zelvora::shell
