#include "engine/tests/s3_server.h"

#include <curl/curl.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "base/cancel_token.h"
#include "base/child_process.h"
#include "engine/common/random.h"

namespace zelvora::engine::testing {
namespace {
namespace fs = std::filesystem;

std::string findOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    auto end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    fs::path candidate = fs::path(dirs.substr(start, end - start)) / program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    start = end + 1;
  }
  return {};
}

// Owns the server process: a thread runs it through the one spawner and the
// cancel token stops it at exit.
class Process {
 public:
  bool start(std::string& error) {
    const char* source = std::getenv("ZELVORA_SOURCE_DIR");
    if (source == nullptr) {
      error = "ZELVORA_SOURCE_DIR is not set";
      return false;
    }
    base::ChildSpec spec;
    spec.program = findOnPath("node");
    if (spec.program.empty()) {
      error = "node is not on PATH";
      return false;
    }
    dir_ = fs::temp_directory_path() / ("zelvora-s3-" + randomHex(6));
    fs::create_directories(dir_);
    spec.args = {"--openssl-legacy-provider", (fs::path(source) / "scripts" / "s3-server.mjs").string(),
                 "--dir=" + dir_.string(), std::string("--bucket=") + S3TestServer::BUCKET, "--test-faults"};
    spec.env = {{"ZELVORA_S3_ACCESS_KEY", S3TestServer::ACCESS_KEY},
                {"ZELVORA_S3_SECRET_KEY", S3TestServer::SECRET_KEY}};
    thread_ = std::thread([this, spec] {
      base::ChildControl control;
      control.cancel = &cancel_;
      control.terminateGrace = std::chrono::milliseconds(2000);
      auto ran = base::runChild(
          spec,
          [this](base::OutputStream stream, std::string_view bytes) {
            std::lock_guard lock(mutex_);
            (stream == base::OutputStream::Stdout ? out_ : err_).append(bytes);
            changed_.notify_all();
          },
          control);
      std::lock_guard lock(mutex_);
      exited_ = true;
      if (!ran) err_ += ran.error().message;
      changed_.notify_all();
    });
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(30), [&] { return exited_ || out_.find('\n') != std::string::npos; });
    auto line = out_.substr(0, out_.find('\n'));
    auto j = nlohmann::json::parse(line, nullptr, false);
    if (exited_ || !j.is_object() || !j.contains("port")) {
      error = "the S3 server did not start: " + err_;
      return false;
    }
    endpoint_ = "127.0.0.1:" + std::to_string(j["port"].get<int>());
    return true;
  }

  ~Process() {
    cancel_.cancel();
    if (thread_.joinable()) thread_.join();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  std::string endpoint_;

 private:
  fs::path dir_;
  base::CancelToken cancel_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string out_, err_;
  bool exited_ = false;
};

}  // namespace

S3TestServer* S3TestServer::get() {
  static std::unique_ptr<Process> process;
  static std::unique_ptr<S3TestServer> server;
  static std::string failure;
  static std::once_flag once;
  std::call_once(once, [] {
    auto p = std::make_unique<Process>();
    if (!p->start(failure)) return;
    server = std::make_unique<S3TestServer>(p->endpoint_);
    process = std::move(p);
  });
  if (!server) ADD_FAILURE() << failure;
  return server.get();
}

S3Location S3TestServer::location(const std::string& prefix) const {
  S3Location l;
  l.endpoint = endpoint_;
  l.bucket = BUCKET;
  l.prefix = prefix;
  l.accessKey = ACCESS_KEY;
  l.disableTls = true;
  return l;
}

base::SecretBytes S3TestServer::secret() { return base::SecretBytes::fromText(SECRET_KEY); }

namespace {

void postFaults(const std::string& endpoint, const std::string& query) {
  CURL* curl = curl_easy_init();
  const std::string url = "http://" + endpoint + "/__faults?" + query;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_POST, 1L);
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "");
  CURLcode code = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  EXPECT_EQ(code, CURLE_OK);
  EXPECT_EQ(status, 204);
}

std::string escaped(const std::string& text) {
  char* out = curl_easy_escape(nullptr, text.c_str(), static_cast<int>(text.size()));
  std::string result = out;
  curl_free(out);
  return result;
}

}  // namespace

void S3TestServer::injectFaults(int count, const std::string& mode) const {
  postFaults(endpoint_, "count=" + std::to_string(count) + "&mode=" + mode);
}

void S3TestServer::injectListedKey(const std::string& key, const std::string& under, int count) const {
  postFaults(endpoint_, "count=" + std::to_string(count) + "&mode=list-key&key=" + escaped(key) +
                            "&under=" + escaped(under));
}

}  // namespace zelvora::engine::testing
