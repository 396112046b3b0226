// The development service: the REST API that the desktop client talks to
// (sign-in, key-derivation record, unseal attempts, backup jobs and runs,
// snapshots, restore requests, notifications, desktop updates, storage back
// ends), served over HTTP on the loopback interface and kept in one SQLite
// file.
//
// It is a small but real server: passwords are stored as Argon2id hashes,
// access tokens only as SHA-256 hashes, every body is checked against the
// records the client declares, and every error carries the error envelope.
// It never receives a master password, master key, recovery key or
// repository password.
//
// Thread safety: construct, `bind` and then call `run` on one thread (it
// blocks, serving requests on a pool of `threads` workers); `stop` may be
// called from any thread and makes `run` return.
#pragma once

#include <expected>
#include <memory>
#include <string>

#include "base/clock.h"
#include "service/http/router.h"
#include "service/options.h"

namespace zelvora::service {

class Database;

class Service {
 public:
  // Opens the database (migrating it) and builds the route table.
  static std::expected<std::unique_ptr<Service>, std::string> create(ServiceOptions options,
                                                                     base::Clock& clock);
  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  // Binds the listening socket; gives the port (the chosen one for port 0).
  std::expected<int, std::string> bind();
  // After bind(): the API's base address on the bound host and port,
  // "http://127.0.0.1:43117/v1".
  [[nodiscard]] std::string listenUrl() const;
  // Serves until stop(). Returns false if the server could not run.
  bool run();
  // Makes run() return. A stop() that comes before run() has started serving
  // is lost: callers that may race wait for isRunning() first.
  void stop();
  [[nodiscard]] bool isRunning() const;

  [[nodiscard]] Database& database();
  [[nodiscard]] const ServiceOptions& options() const;
  // The route table as registered (method, pattern, access).
  [[nodiscard]] std::vector<Router::Entry> routes() const;

 private:
  struct Impl;
  explicit Service(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// True for 127.0.0.0/8, ::1 and "localhost".
bool isLoopbackHost(const std::string& host);

}  // namespace zelvora::service
