/*
 * Serves the embedded page and the command bridge to a browser over loopback HTTP through
 * cpp-httplib. Every request first passes the pre-routing guard, refused(), which checks the Host
 * and, for bridge paths, the token header, Origin and Sec-Fetch-Site; the post-routing handler
 * then adds the security headers. An invoke body goes to Router::invoke, and an event stream
 * subscribes to the EventHub and drains its own queue under the mutex of the shared Streams. Calls
 * go construct, bind(), which fills hostNames_, run(), then stop(), which ends open streams before
 * stopping the server.
 */
#include "shell/http/browser_server.h"

#include <httplib.h>
#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <deque>

#include "shell/assets/asset_table.h"
#include "shell/assets/content_policy.h"

namespace zelvora::shell {

using nlohmann::json;

namespace {

constexpr const char* TOKEN_HEADER = "X-Zelvora-Token";
constexpr std::string_view BRIDGE_PREFIX = "/__bridge/";
// A connection without events still gets a comment line this often, so a
// dead peer is noticed and proxies keep the stream open.
constexpr auto KEEPALIVE = std::chrono::seconds(15);

// The sizes are compared first, and sodium_memcmp then takes the same time wherever the bytes
// first differ, so the comparison time does not show how much of a token matched.
bool sameToken(const std::string& given, const std::string& expected) {
  return given.size() == expected.size() && sodium_memcmp(given.data(), expected.data(), given.size()) == 0;
}

// The media type of a Content-Type header, without parameters, lower case.
std::string mediaType(const std::string& header) {
  // When there is no ';', find gives npos and substr keeps the whole header. For example,
  // "Application/JSON ; charset=utf-8" becomes "application/json".
  auto type = header.substr(0, header.find(';'));
  while (!type.empty() && type.back() == ' ') type.pop_back();
  // The cast to unsigned char keeps bytes above 0x7F from reaching tolower as negative values,
  // which it does not accept.
  std::ranges::transform(type, type.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return type;
}

// The dump is compact, ensure_ascii is false so UTF-8 text such as "ş" is written as is, and
// invalid UTF-8 is replaced instead of throwing.
std::string dumpJson(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

void secureHeaders(httplib::Response& res) {
  // The refusal path and the post-routing handler can both reach one response; without this check
  // the headers would be doubled, and the tests expect exactly one policy header.
  if (res.has_header("Content-Security-Policy")) return;  // set once per response
  res.set_header("Content-Security-Policy", browserModeContentPolicy());
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("Referrer-Policy", "no-referrer");
  res.set_header("Cache-Control", "no-store");
}

}  // namespace

// Open event streams: each connection has its own queue, fed by the hub.
struct BrowserServer::Streams {
  // This one mutex guards every connection's queue and the stopping flag, so the condition
  // variable can wake every waiting stream, whether for a new event or for stop().
  std::mutex mutex;
  std::condition_variable cv;
  bool stopping = false;
};

std::expected<ListenAddress, std::string> parseListenAddress(const std::string& text) {
  // rfind splits at the last colon, so the colons of "[::1]:8080" stay in the host.
  const auto colon = text.rfind(':');
  if (colon == std::string::npos) return std::unexpected("expected HOST:PORT, e.g. 127.0.0.1:1420");
  auto host = text.substr(0, colon);
  const auto portText = text.substr(colon + 1);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (host == "localhost") host = "127.0.0.1";
  // The host must be "::1" or start with "127." and hold only digits and dots, so
  // "127.0.0.1.evil.com" fails on its letters.
  const bool loopback = host == "::1" || (host.starts_with("127.") && host.find_first_not_of("0123456789.") == std::string::npos);
  if (!loopback) return std::unexpected("browser mode binds loopback addresses only, not " + host);
  // Allowing at most five digits keeps stoi from overflowing. "99999" passes this check and is
  // refused by the range check below, while 0 passes both and means any free port.
  if (portText.empty() || portText.size() > 5 || portText.find_first_not_of("0123456789") != std::string::npos) {
    return std::unexpected("invalid port " + portText);
  }
  const int port = std::stoi(portText);
  if (port > 65535) return std::unexpected("invalid port " + portText);
  return ListenAddress{host, port};
}

std::string newLaunchToken() {
  // sodium_init gives 0 or 1 on success. On failure the process aborts rather than produce a token
  // without the random source.
  if (sodium_init() < 0) std::abort();
  unsigned char bytes[32];
  randombytes_buf(bytes, sizeof bytes);
  // The buffer holds 64 hex digits plus sodium_bin2hex's terminating NUL, which the string below
  // leaves out.
  char hex[65];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  return std::string(hex, 64);
}

BrowserServer::BrowserServer(Router& router, EventHub& events, std::string token)
    : router_(router),
      events_(events),
      token_(std::move(token)),
      server_(std::make_unique<httplib::Server>()),
      streams_(std::make_shared<Streams>()) {
  auto& server = *server_;
  // A chunked event stream keeps its worker busy while it waits, so these 16 threads bound how
  // many requests and open streams are served at once.
  server.new_task_queue = [] { return new httplib::ThreadPool(16); };
  server.set_payload_max_length(16U * 1024U * 1024U);

  // The guard runs before every route.
  server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    // An empty reason lets routing go on; any other reason becomes the text of the 403.
    const auto refusal = refused(&req);
    if (refusal.empty()) return httplib::Server::HandlerResponse::Unhandled;
    // The headers are set here so a refused response carries the policy; the post-routing call
    // then finds them and leaves them alone.
    secureHeaders(res);
    res.status = 403;
    res.set_content("Forbidden: " + refusal, "text/plain; charset=utf-8");
    return httplib::Server::HandlerResponse::Handled;
  });
  server.set_post_routing_handler([](const httplib::Request&, httplib::Response& res) { secureHeaders(res); });

  server.Post("/__bridge/invoke", [this](const httplib::Request& req, httplib::Response& res) {
    // Only a JSON body: a form or text/plain body is what another page can
    // send without asking the browser first.
    if (mediaType(req.get_header_value("Content-Type")) != "application/json") {
      res.status = 415;
      res.set_content(dumpJson(errorEnvelope({"INVALID_REQUEST", "the body must be application/json", nullptr})),
                      "application/json");
      return;
    }
    // With exceptions off, bad JSON parses to a discarded value, which is not an object and so
    // gets the 400 below.
    auto body = json::parse(req.body, nullptr, false);
    if (!body.is_object() || !body.contains("command") || !body["command"].is_string() ||
        (body.contains("args") && !body["args"].is_object() && !body["args"].is_null())) {
      res.status = 400;
      res.set_content(dumpJson(errorEnvelope({"INVALID_REQUEST", "expected {\"command\", \"args\"}", nullptr})),
                      "application/json");
      return;
    }
    // A missing or null "args" becomes an empty object, and an array was already refused above.
    // The router's envelope, even a refusal, goes back with status 200.
    const auto args = body.contains("args") && body["args"].is_object() ? body["args"] : json::object();
    res.set_content(dumpJson(router_.invoke(body["command"].get<std::string>(), args)), "application/json");
  });

  server.Get("/__bridge/events", [this](const httplib::Request&, httplib::Response& res) {
    struct Queue {
      std::deque<std::string> items;
    };
    // Each connection gets its own queue. The hub callback and the content provider share it
    // through the shared_ptr, and the callback pushes complete SSE frames while holding the shared
    // mutex.
    auto queue = std::make_shared<Queue>();
    auto streams = streams_;
    const auto id = events_.subscribe([queue, streams](const std::string& name, const json& payload) {
      {
        std::lock_guard lock(streams->mutex);
        queue->items.push_back("event: " + name + "\ndata: " + dumpJson(payload) + "\n\n");
      }
      // notify_all wakes every open stream; each one checks only its own queue, and a stream whose
      // queue is empty goes back to waiting.
      streams->cv.notify_all();
    });
    // This header tells a buffering reverse proxy to pass chunks through as they come.
    res.set_header("X-Accel-Buffering", "no");
    res.set_chunked_content_provider(
        "text/event-stream",
        [queue, streams](std::size_t, httplib::DataSink& sink) {
          std::string out;
          {
            std::unique_lock lock(streams->mutex);
            // The wait ends at the first event, at stop(), or after KEEPALIVE.
            streams->cv.wait_for(lock, KEEPALIVE, [&] { return streams->stopping || !queue->items.empty(); });
            // Returning false ends the stream, and the release callback then unsubscribes it from
            // the hub.
            if (streams->stopping) return false;
            // All queued frames are drained into a single write.
            while (!queue->items.empty()) {
              out += queue->items.front();
              queue->items.pop_front();
            }
          }
          // A line starting with ':' is an SSE comment, which clients ignore; the write lets a
          // dead peer be found.
          if (out.empty()) out = ": keepalive\n\n";
          // A failed write ends the stream, and then, as on stop, the release callback drops the
          // subscription.
          return sink.is_writable() && sink.write(out.data(), out.size());
        },
        [this, id](bool) { events_.unsubscribe(id); });
  });

  // This catch-all is registered after the bridge routes, and httplib tries GET routes in order,
  // so /__bridge/events is matched first.
  server.Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
    const auto asset = findAsset(req.path);
    if (!asset) {
      res.status = 404;
      res.set_content("Not found", "text/plain; charset=utf-8");
      return;
    }
    // assetBytes can give nothing for an asset found in the table, and that case is answered with
    // 500.
    auto bytes = assetBytes(*asset);
    if (!bytes) {
      res.status = 500;
      res.set_content("Corrupt asset", "text/plain; charset=utf-8");
      return;
    }
    res.set_content(std::move(*bytes), std::string(asset->contentType));
  });
}

// stop() sets the stopping flag so waiting streams return before the server and Streams go away.
BrowserServer::~BrowserServer() { stop(); }

std::string BrowserServer::refused(const void* request) const {
  // The parameter is a void pointer so the header needs no httplib type; it always points to an
  // httplib::Request.
  const auto& req = *static_cast<const httplib::Request*>(request);
  // A name that only resolves here by a rebinding trick is not this server.
  const auto host = req.get_header_value("Host");
  if (std::ranges::find(hostNames_, host) == hostNames_.end()) return "unknown host " + host;
  if (!req.path.starts_with(BRIDGE_PREFIX)) return {};  // the page's own files hold nothing secret
  // The bridge answers the page itself only: its token comes in a header,
  // which another page cannot add without the browser asking this server
  // first (and it is never in a cookie, which every loopback port would see).
  if (!req.has_header(TOKEN_HEADER) || !sameToken(req.get_header_value(TOKEN_HEADER), token_)) {
    return "the bridge needs the launch token in the " + std::string(TOKEN_HEADER) + " header";
  }
  if (req.has_header("Origin") && req.get_header_value("Origin") != "http://" + host) {
    return "calls from another origin are refused";
  }
  const auto site = req.get_header_value("Sec-Fetch-Site");
  // Clients that are not browsers send no Sec-Fetch-Site and pass, and "none" is a navigation the
  // user started.
  if (!site.empty() && site != "same-origin" && site != "none") return "calls from another site are refused";
  return {};
}

std::expected<int, std::string> BrowserServer::bind(const ListenAddress& address) {
  host_ = address.host;
  if (address.port == 0) {
    // bind_to_any_port gives the port the system chose, or -1 when binding fails.
    port_ = server_->bind_to_any_port(address.host.c_str());
  } else {
    port_ = server_->bind_to_port(address.host.c_str(), address.port) ? address.port : -1;
  }
  if (port_ <= 0) return std::unexpected("cannot listen on " + address.host + ":" + std::to_string(address.port));
  const auto port = ":" + std::to_string(port_);
  // An IPv6 host is bracketed the way a Host header writes it, for example "[::1]:8080".
  hostNames_ = {(host_.find(':') != std::string::npos ? "[" + host_ + "]" : host_) + port};
  if (host_ == "127.0.0.1") hostNames_.push_back("localhost" + port);
  return port_;
}

// Blocks until stop(), serving on the socket that bind() opened, so bind() must succeed first.
void BrowserServer::run() { server_->listen_after_bind(); }

void BrowserServer::stop() {
  {
    std::lock_guard lock(streams_->mutex);
    // The flag is set under the lock so a stream between its predicate check and its wait cannot
    // miss the wake-up.
    streams_->stopping = true;
  }
  streams_->cv.notify_all();
  // The streams are ended first, so their workers return instead of waiting out a keepalive
  // interval.
  if (server_) server_->stop();
}

std::string BrowserServer::url() const {
  const auto host = host_.find(':') != std::string::npos ? "[" + host_ + "]" : host_;
  // The token travels in the query only here, for the page to read; refused() never accepts it
  // from the query.
  return "http://" + host + ":" + std::to_string(port_) + "/?token=" + token_;
}

}  // namespace zelvora::shell
