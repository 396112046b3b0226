// What only the S3 back end has: listings in pages, the service's refusals
// as stable codes, and retries that ride out a failing service.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "base/clock.h"
#include "base/testing/scoped_env.h"
#include "base/testing/temp_dir.h"
#include "engine/common/random.h"
#include "engine/storage/s3_storage.h"
#include "engine/tests/s3_server.h"

namespace zelvora::engine {
namespace {

namespace fs = std::filesystem;
using testing::S3TestServer;

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

S3Tuning quick(unsigned attempts = 3) {
  S3Tuning t;
  t.attempts = attempts;
  t.firstBackoff = std::chrono::milliseconds(20);
  t.connectTimeout = std::chrono::seconds(2);
  return t;
}

// A loopback port nobody listens on.
int closedPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

class S3StorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = S3TestServer::get();
    ASSERT_NE(server_, nullptr);
    prefix_ = "s3test-" + randomHex(6) + "/";
  }
  void TearDown() override {
    if (server_ != nullptr) server_->injectFaults(0);
  }
  S3Storage storage(S3Tuning tuning = quick()) {
    return S3Storage(server_->location(prefix_), S3TestServer::secret(), tuning);
  }
  S3TestServer* server_ = nullptr;
  std::string prefix_;
};

TEST_F(S3StorageTest, ListingFollowsContinuationsAcrossPages) {
  S3Tuning tuning = quick();
  tuning.listPageSize = 2;
  auto s = storage(tuning);
  std::vector<std::string> expected;
  for (int i = 0; i < 5; ++i) {
    expected.push_back("index/" + std::to_string(i));
    ASSERT_TRUE(s.put(expected.back(), bytesOf("x")));
  }
  for (const char* pack : {"packs/0a/p", "packs/1b/p", "packs/2c/p"}) ASSERT_TRUE(s.put(pack, bytesOf("p")));
  ASSERT_TRUE(s.put("indexes-elsewhere", bytesOf("not inside index/")));
  EXPECT_EQ(*s.list("index"), expected);
  EXPECT_EQ(*s.list("packs"), (std::vector<std::string>{"packs/0a", "packs/1b", "packs/2c"}));
}

TEST_F(S3StorageTest, RefusalsHaveStableCodes) {
  struct Case {
    const char* what;
    S3Location location;
    std::string secret;
    const char* code;
  };
  S3Location wrongKey = server_->location(prefix_);
  wrongKey.accessKey = "nobody";
  S3Location noBucket = server_->location(prefix_);
  noBucket.bucket = "no-such-bucket";
  S3Location nowhere = server_->location(prefix_);
  nowhere.endpoint = "127.0.0.1:" + std::to_string(closedPort());
  const std::vector<Case> cases = {
      {"wrong secret", server_->location(prefix_), "not-the-secret", AUTH_FAILED},
      {"unknown key id", wrongKey, S3TestServer::SECRET_KEY, AUTH_FAILED},
      {"missing bucket", noBucket, S3TestServer::SECRET_KEY, BUCKET_NOT_FOUND},
      {"nobody listening", nowhere, S3TestServer::SECRET_KEY, UNREACHABLE},
  };
  for (const auto& c : cases) {
    S3Storage s(c.location, base::SecretBytes::fromText(c.secret), quick(2));
    auto access = s.checkAccess();
    ASSERT_FALSE(access) << c.what;
    EXPECT_EQ(access.error().code, c.code) << c.what << ": " << access.error().message;
    auto put = s.put("index/a", bytesOf("x"));
    ASSERT_FALSE(put) << c.what;
    EXPECT_EQ(put.error().code, c.code) << c.what << ": " << put.error().message;
    EXPECT_EQ(access.error().message.find(c.secret), std::string::npos) << c.what;
  }
  EXPECT_TRUE(storage().list("index")->empty());  // nothing of the refused puts
}

TEST_F(S3StorageTest, RetriesRideOutServerErrorsAndDroppedConnections) {
  auto s = storage(quick(4));
  for (const char* mode : {"500", "reset"}) {
    server_->injectFaults(3, mode);
    ASSERT_TRUE(s.put(std::string("index/") + mode, bytesOf(mode))) << mode;
    server_->injectFaults(3, mode);
    EXPECT_EQ(*s.get(std::string("index/") + mode), bytesOf(mode)) << mode;
  }
  // A service that keeps failing: the last answer's code, and no object.
  server_->injectFaults(100, "500");
  auto put = s.put("index/never", bytesOf("lost"));
  ASSERT_FALSE(put);
  EXPECT_EQ(put.error().code, IO_ERROR);
  EXPECT_NE(put.error().message.find("500 InternalError"), std::string::npos) << put.error().message;
  EXPECT_NE(put.error().message.find("4 tries"), std::string::npos) << put.error().message;
  server_->injectFaults(0);
  EXPECT_FALSE(*s.exists("index/never"));
}

// What a provider sends is bounded: a listing or an error past the limit, an
// object past what was asked for, is cut off and never held.
TEST_F(S3StorageTest, AnswersLargerThanTheirLimitAreCutOff) {
  S3Tuning tuning = quick(1);
  tuning.maxReplyBytes = 2048;
  auto s = storage(tuning);
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(s.put("index/" + std::string(40, 'a') + std::to_string(i), bytesOf("x")));
  auto listed = s.list("index");
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error().code, IO_ERROR);
  EXPECT_NE(listed.error().message.find("larger than the 2048 bytes"), std::string::npos) << listed.error().message;
  // An object's content may be as large as asked for.
  const Bytes big = randomBytes(64 * 1024);
  ASSERT_TRUE(s.put("packs/ab/big", big));
  EXPECT_EQ(*s.get("packs/ab/big"), big);
  EXPECT_EQ(*s.getRange("packs/ab/big", 1000, 30000), Bytes(big.begin() + 1000, big.begin() + 31000));
}

// The writers' lock lives in a folder of the user's own, never one that
// someone else made or a link leads to.
TEST_F(S3StorageTest, TheWritersLockIsTakenOnlyInAPrivateFolderOfTheUser) {
  base::testing::TempDir temp{"zelvora-s3-lock"};
  const std::string own = "zelvora-engine-" + std::to_string(::geteuid());
  fs::create_directories(temp.path() / "runtime");
  fs::create_directories(temp.path() / "elsewhere");
  fs::create_directory_symlink(temp.path() / "elsewhere", temp.path() / "runtime" / own);
  {
    base::testing::ScopedEnv runtime{"XDG_RUNTIME_DIR", (temp.path() / "runtime").string()};
    auto lock = storage().lockExclusive({});
    ASSERT_FALSE(lock);
    EXPECT_EQ(lock.error().code, IO_ERROR);
    EXPECT_TRUE(fs::is_empty(temp.path() / "elsewhere"));
  }
  // No runtime folder: the user's cache folder, made private; not the shared temporary folder.
  base::testing::ScopedEnv noRuntime{"XDG_RUNTIME_DIR", std::nullopt};
  base::testing::ScopedEnv cache{"XDG_CACHE_HOME", (temp.path() / "cache").string()};
  auto lock = storage().lockExclusive({});
  ASSERT_TRUE(lock) << lock.error().message;
  const auto folder = temp.path() / "cache" / own;
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::mask, fs::perms::owner_all);
  EXPECT_FALSE(fs::is_empty(folder));
}

TEST_F(S3StorageTest, PacedUploadsKeepTheirBodiesTogetherAtTheRate) {
  // Two objects of 48 KiB put at once, at 16 KiB a second on a clock the
  // test moves whenever a sender waits for it: together they cannot arrive
  // before the rate has paid for both, less the bucket that starts full.
  base::ManualClock clock;
  constexpr std::uint64_t RATE = 16 * 1024, SIZE = 48 * 1024, BURST = 1024;
  S3Tuning tuning = quick();
  tuning.sendRate = std::make_shared<SendRate>(clock, RATE, BURST);
  auto s = storage(tuning);
  const Bytes a = randomBytes(SIZE), b = randomBytes(SIZE);

  std::atomic<bool> done{false};
  base::Clock::time_point finished;
  std::thread senders([&] {
    std::thread second([&] { EXPECT_TRUE(s.put("packs/bb/b", b)); });
    EXPECT_TRUE(s.put("packs/aa/a", a));
    second.join();
    finished = clock.now();
    done = true;
    clock.sleepUntil(clock.now() + std::chrono::nanoseconds(1));  // lets the loop below see `done`
  });
  const auto start = clock.now();
  while (!done) {
    clock.waitForSleepers(1);
    clock.advance(std::chrono::milliseconds(50));
  }
  senders.join();
  const double seconds = std::chrono::duration<double>(finished - start).count();
  EXPECT_GE(seconds, static_cast<double>(2 * SIZE - BURST) / RATE);
  EXPECT_EQ(*s.get("packs/aa/a"), a);
  EXPECT_EQ(*s.get("packs/bb/b"), b);
}

}  // namespace
}  // namespace zelvora::engine
