// Browser mode: the same page and the same command router served over
// loopback HTTP to a real browser (tests, machines without a desktop).
//
//   GET  /<asset>            the embedded page (as in the window)
//   POST /__bridge/invoke    {"command","args"} -> the router's envelope (200)
//   GET  /__bridge/events    server-sent events: "event: <name>" / "data: <json>"
//
// Every request must name this server in its Host (127.0.0.1:PORT, or
// localhost:PORT): a rebound domain name gets 403. The page's files are served
// to anyone who asks; they hold nothing secret. The bridge (/__bridge/*) needs
// the per-launch token in the header "X-Zelvora-Token" (never a cookie, which
// every server on the same host would receive), no Origin or Sec-Fetch-Site
// naming another origin, and a JSON body; anything else gets 403 (415 for
// another body type). The page takes the token from "/?token=" and keeps it
// in its tab. Every response carries the content security policy. Only
// loopback addresses can be bound.
//
// Thread safety: construct and bind on one thread; run() blocks that thread
// until stop(), which may be called from any thread.
#pragma once

#include <condition_variable>
#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "shell/router/event_hub.h"
#include "shell/router/router.h"

namespace httplib {
class Server;
}

namespace zelvora::shell {

struct ListenAddress {
  std::string host;
  int port = 0;
};

// Parses "127.0.0.1:PORT" (also "localhost:PORT", "[::1]:PORT"); refuses any
// address that is not loopback and any port outside 0..65535 (0 = any free).
std::expected<ListenAddress, std::string> parseListenAddress(const std::string& text);

// 32 random bytes as 64 lower-case hexadecimal characters.
std::string newLaunchToken();

class BrowserServer {
 public:
  BrowserServer(Router& router, EventHub& events, std::string token);
  ~BrowserServer();
  BrowserServer(const BrowserServer&) = delete;
  BrowserServer& operator=(const BrowserServer&) = delete;

  // Binds the address; gives the bound port.
  std::expected<int, std::string> bind(const ListenAddress& address);
  // Serves until stop().
  void run();
  void stop();
  // "http://127.0.0.1:PORT/?token=..."
  std::string url() const;

 private:
  struct Streams;
  // Why the request is refused, or empty when it may pass.
  std::string refused(const void* request) const;

  Router& router_;
  EventHub& events_;
  std::string token_;
  std::string host_;
  int port_ = 0;
  std::vector<std::string> hostNames_;  // the Host values that name this server
  std::unique_ptr<httplib::Server> server_;
  std::shared_ptr<Streams> streams_;
};

}  // namespace zelvora::shell
