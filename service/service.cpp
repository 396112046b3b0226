/*
 * Wraps cpp-httplib into the JSON service. create checks options, opens the database, registers
 * every route group into one Router and points each HTTP method at a single catch-all handler.
 * bind picks the port and fills in publicUrl, and run then serves until stop. Each request goes
 * handle → dispatch → Router::match → token check for Token routes → route handler. The reply or
 * an error envelope is written back with an X-Request-Id. Calls must go create, then bind, then
 * run; stop may come from another thread.
 */
#include "service/service.h"

#include <httplib.h>
#include <spdlog/spdlog.h>

#include <arpa/inet.h>
#include <sys/socket.h>

#include "service/api/routes.h"
#include "service/auth/tokens.h"
#include "service/common/codec.h"
#include "service/common/ids.h"
#include "service/http/router.h"
#include "service/storage/database.h"

namespace zelvora::service {

namespace {

// cpp-httplib listens with a queue of five pending connections; a burst of
// clients overflows it and the kernel then resets connections whose requests
// were already sent. Listening again on the bound socket widens the queue.
class Server final : public httplib::Server {
 public:
  // svr_sock_ is the base class's bound socket. A second listen on it only raises the backlog to
  // SOMAXCONN, so this must come after binding and before listen_after_bind.
  void widenListenQueue() { ::listen(svr_sock_, SOMAXCONN); }
};

}  // namespace

// Members are built in declaration order, and ctx is made from *db, options and clock. So db and
// options must stay declared above ctx, and database must not be null.
struct Service::Impl {
  ServiceOptions options;
  base::Clock& clock;
  std::unique_ptr<Database> db;
  ServiceContext ctx;
  Router router;
  Server server;

  Impl(ServiceOptions opts, base::Clock& c, std::unique_ptr<Database> database)
      : options(std::move(opts)), clock(c), db(std::move(database)), ctx{*db, options, clock} {}

  // Error details can feed headers. For example, allowed_methods ["GET","POST"] becomes "Allow:
  // GET, POST", and retry_after_seconds becomes Retry-After.
  void writeError(httplib::Response& res, const ApiError& error, const std::string& requestId) const {
    res.status = error.status;
    res.set_header("X-Request-Id", requestId);
    if (error.details.is_object() && error.details.contains("retry_after_seconds")) {
      res.set_header("Retry-After", error.details["retry_after_seconds"].dump());
    }
    if (error.details.is_object() && error.details.contains("allowed_methods")) {
      std::string allow;
      for (const auto& m : error.details["allowed_methods"]) allow += (allow.empty() ? "" : ", ") + m.get<std::string>();
      res.set_header("Allow", allow);
    }
    res.set_content(errorEnvelope(error, requestId, isoTime(clock.now())).dump(), "application/json");
  }

  // Raw bytes take precedence over the JSON body, and a 204 gets no body. The replace error
  // handler substitutes invalid UTF-8 in strings instead of throwing while dumping.
  void writeReply(httplib::Response& res, const Reply& reply, const std::string& requestId) const {
    res.status = reply.status;
    res.set_header("X-Request-Id", requestId);
    for (const auto& [name, value] : reply.headers) res.set_header(name, value);
    if (reply.raw) {
      res.set_content(*reply.raw, reply.rawContentType);
    } else if (reply.status != 204) {
      res.set_content(reply.body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                      "application/json");
    }
  }

  // The request id and time come from the injected clock. The logged duration uses steady_clock so
  // it does not depend on that clock. Every request is logged, errors included.
  void handle(const httplib::Request& req, httplib::Response& res) {
    const auto started = std::chrono::steady_clock::now();
    RequestContext ctxt{req, {}, newId(REQUEST_ID, clock.now()), clock.now(), std::nullopt};
    Result result = dispatch(ctxt);
    if (result) {
      writeReply(res, *result, ctxt.requestId);
    } else {
      writeError(res, result.error(), ctxt.requestId);
    }
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count();
    spdlog::info("request handled method={} path={} status={} duration_us={} request_id={}", req.method, req.path,
                 res.status, micros, ctxt.requestId);
  }

  // An unknown path gives 404; a known path with the wrong method gives 405 listing the methods it
  // takes. Authentication runs before the handler, and exceptions from either become a logged
  // internal error rather than escaping into the server.
  Result dispatch(RequestContext& ctxt) {
    const auto match = router.match(ctxt.http.method, ctxt.http.path);
    if (!match.route) {
      if (match.allowed.empty()) return std::unexpected(errors::notFound());
      return std::unexpected(errors::methodNotAllowed().withDetails({{"allowed_methods", match.allowed}}));
    }
    ctxt.params = match.params;
    try {
      if (match.route->access == Access::Token) {
        auto principal = authenticate(*db, ctxt.http.get_header_value("Authorization"), ctxt.now);
        if (!principal) return std::unexpected(principal.error());
        ctxt.principal = std::move(*principal);
      }
      return match.route->handler(ctxt);
    } catch (const std::exception& e) {
      spdlog::error("request failed path={} request_id={} error={}", ctxt.http.path, ctxt.requestId, e.what());
      return std::unexpected(errors::internal());
    }
  }
};

Service::Service(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Service::~Service() = default;

// Checks run in order: crypto initialisation, the loopback rule, then the database. All routes are
// added here, before any thread can call match.
std::expected<std::unique_ptr<Service>, std::string> Service::create(ServiceOptions options, base::Clock& clock) {
  if (!initCrypto()) return std::unexpected("libsodium could not be initialised");
  if (!options.allowRemote && !isLoopbackHost(options.host)) {
    return std::unexpected("refusing to listen on " + options.host +
                           ": not a loopback address (pass --allow-remote to allow it)");
  }
  if (options.database.empty()) return std::unexpected("no database file given");
  auto db = Database::open(options.database, options.secretsKeyFile);
  if (!db) return std::unexpected(db.error());
  if (options.updatesDir.empty()) options.updatesDir = options.database.string() + ".updates";

  auto impl = std::make_unique<Impl>(std::move(options), clock, std::move(*db));
  Impl& self = *impl;
  addAuthRoutes(self.router, self.ctx);
  addMasterKdfRoutes(self.router, self.ctx);
  addUnsealRoutes(self.router, self.ctx);
  addBackupJobRoutes(self.router, self.ctx);
  addBackupRunRoutes(self.router, self.ctx);
  addSnapshotRoutes(self.router, self.ctx);
  addRestoreRequestRoutes(self.router, self.ctx);
  addNotificationRoutes(self.router, self.ctx);
  addUpdateRoutes(self.router, self.ctx);
  addStorageBackendRoutes(self.router, self.ctx);

  auto& server = self.server;
  const int threads = self.options.threads;
  // One pool thread per concurrent connection, so threads also caps open keep-alive connections.
  server.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<std::size_t>(threads)); };
  server.set_payload_max_length(self.options.maxBodyBytes);
  server.set_keep_alive_max_count(1000);
  // Without TCP_NODELAY a reply written in two parts (headers, then body) waits
  // for the client's delayed acknowledgement: about 40 ms per request on a
  // keep-alive connection.
  server.set_tcp_nodelay(true);
  // The lambda captures Impl by reference, which is sound because the server is a member of Impl.
  // The ".*" patterns leave all routing to Router, so unknown paths get its JSON 404/405.
  auto handler = [&self](const httplib::Request& req, httplib::Response& res) { self.handle(req, res); };
  server.Get(".*", handler);
  server.Post(".*", handler);
  server.Put(".*", handler);
  server.Patch(".*", handler);
  server.Delete(".*", handler);
  server.Options(".*", handler);
  // Failures the transport answers by itself (oversized body, unreadable
  // request) get the envelope too.
  server.set_error_handler(httplib::Server::HandlerWithResponse(
      [&self](const httplib::Request&, httplib::Response& res) {
        // A body already set is left untouched. Only empty transport failures get an envelope
        // built from their status.
        if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        self.writeError(res, errors::forStatus(res.status), newId(REQUEST_ID, self.clock.now()));
        return httplib::Server::HandlerResponse::Handled;
      }));
  return std::unique_ptr<Service>(new Service(std::move(impl)));
}

// With port 0, the system's chosen port is stored in options so that listenUrl and options()
// report it.
std::expected<int, std::string> Service::bind() {
  auto& self = *impl_;
  if (self.options.port == 0) {
    const int port = self.server.bind_to_any_port(self.options.host);
    if (port <= 0) return std::unexpected("cannot listen on " + self.options.host);
    self.options.port = port;
  } else if (!self.server.bind_to_port(self.options.host, self.options.port)) {
    return std::unexpected("cannot listen on " + self.options.host + ":" + std::to_string(self.options.port));
  }
  self.server.widenListenQueue();
  if (self.options.publicUrl.empty()) {
    const std::string url = listenUrl();
    self.options.publicUrl = url.substr(0, url.size() - std::string_view("/v1").size());
  }
  return self.options.port;
}

std::string Service::listenUrl() const {
  const auto& o = impl_->options;
  const bool v6 = o.host.find(':') != std::string::npos;
  return "http://" + (v6 ? "[" + o.host + "]" : o.host) + ":" + std::to_string(o.port) + "/v1";
}

// Blocks until stop is called.
bool Service::run() { return impl_->server.listen_after_bind(); }

void Service::stop() { impl_->server.stop(); }

bool Service::isRunning() const { return impl_->server.is_running(); }

Database& Service::database() { return *impl_->db; }

const ServiceOptions& Service::options() const { return impl_->options; }

std::vector<Router::Entry> Service::routes() const { return impl_->router.table(); }

bool isLoopbackHost(const std::string& host) {
  if (host == "localhost") return true;
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  return false;
}

}  // namespace zelvora::service
