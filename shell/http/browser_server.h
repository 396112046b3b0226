// Browser mode: the same page and the same command router served over
// loopback HTTP to a real browser (tests, machines without a desktop).
//
//   GET  /<asset>            the embedded page (as in the window)
//   POST /__bridge/invoke    {"command","args"} -> the router's envelope (200)
//   GET  /__bridge/events    server-sent events: "event: <name>" / "data: <json>"
//
// Every request must carry the per-launch token: the query "token=", the
// cookie "zelvora_token" (set HttpOnly, SameSite=Strict when "/?token=" is
// loaded) or the header "X-Zelvora-Token"; anything else gets 403. Every
// response carries the content security policy. Only loopback addresses can
// be bound.
//
// Thread safety: construct and bind on one thread; run() blocks that thread
// until stop(), which may be called from any thread.
#pragma once

#include <condition_variable>
#include <expected>
#include <memory>
#include <mutex>
#include <string>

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
  bool authorised(const void* request) const;

  Router& router_;
  EventHub& events_;
  std::string token_;
  std::string host_;
  int port_ = 0;
  std::unique_ptr<httplib::Server> server_;
  std::shared_ptr<Streams> streams_;
};

}  // namespace zelvora::shell
