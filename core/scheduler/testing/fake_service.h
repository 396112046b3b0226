// A scripted stand-in for the service on a random loopback port, for replies
// the development service never gives (a list item without "type", a create
// reply without "id", a 404 on create). Every request is recorded.
//
// Threads: handlers run on the server's worker threads; every method may be
// called from the test thread.
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zelvora::scheduler::testing {

struct RecordedRequest {
  std::string method;
  std::string target;  // path and query
  std::string authorization;
  std::string contentType;
  std::string body;
};

class FakeService {
 public:
  struct Reply {
    int status = 200;
    std::string body;
  };
  using Handler = std::function<Reply(const RecordedRequest&)>;

  explicit FakeService(Handler handler) : handler_(std::move(handler)) {
    port_ = server_.bind_to_any_port("127.0.0.1");
    const auto serve = [this](const httplib::Request& request, httplib::Response& response) {
      RecordedRequest recorded{request.method, request.target,
                               request.get_header_value("Authorization"),
                               request.get_header_value("Content-Type"), request.body};
      const auto reply = handler_(recorded);
      response.status = reply.status;
      response.set_content(reply.body, "application/json");
      {
        std::lock_guard lock(mutex_);
        requests_.push_back(std::move(recorded));
      }
      changed_.notify_all();
    };
    server_.Get(".*", serve);
    server_.Post(".*", serve);
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~FakeService() {
    server_.stop();
    thread_.join();
  }
  FakeService(const FakeService&) = delete;
  FakeService& operator=(const FakeService&) = delete;

  [[nodiscard]] std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

  [[nodiscard]] std::vector<RecordedRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  // Waits until `n` requests were answered; false after a generous guard.
  bool waitForRequests(std::size_t n) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return requests_.size() >= n; });
  }

 private:
  Handler handler_;
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<RecordedRequest> requests_;
};

}  // namespace zelvora::scheduler::testing
