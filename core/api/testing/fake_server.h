// A scripted HTTP server on a random loopback port for tests of the service
// client: each test installs the handlers it needs, and can hold a reply open
// (to provoke time-outs and cancellation) until the server is stopped.
//
// Threads: the server runs its own listener thread; handlers run on the
// server's worker threads. All methods may be called from the test thread.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace zelvora::api::testing {

class FakeServer {
 public:
  FakeServer() { port_ = server_.bind_to_any_port("127.0.0.1"); }
  ~FakeServer() { stop(); }
  FakeServer(const FakeServer&) = delete;
  FakeServer& operator=(const FakeServer&) = delete;

  httplib::Server& server() { return server_; }
  // Starts serving; call after installing handlers.
  void start() {
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() only reaches a server that is already running.
    while (!server_.is_running()) std::this_thread::yield();
  }
  void stop() {
    release();
    if (thread_.joinable()) {
      server_.stop();
      thread_.join();
    }
  }
  [[nodiscard]] int port() const { return port_; }
  [[nodiscard]] std::string url(const std::string& path = "") const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

  // For a handler that must hang: blocks until release() or stop().
  void holdUntilReleased() {
    std::unique_lock lock(mutex_);
    held_ = true;
    heldCv_.notify_all();
    cv_.wait(lock, [this] { return released_; });
  }
  // Blocks the test until some handler sits in holdUntilReleased().
  void waitUntilHeld() {
    std::unique_lock lock(mutex_);
    heldCv_.wait(lock, [this] { return held_; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    cv_.notify_all();
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::condition_variable heldCv_;
  bool released_ = false;
  bool held_ = false;
};

}  // namespace zelvora::api::testing
