// The zelvora-service program itself: usage errors, account creation with
// TOTP, the demo seed, serving on a loopback port, the mobile-side commands,
// publishing an update end to end, and a restart that keeps everything.
#include <gtest/gtest.h>
#include <httplib.h>
#include <poll.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>

#include <nlohmann/json.hpp>

#include "base/testing/read_file.h"
#include "base/testing/temp_dir.h"
#include "service/common/codec.h"

// The test's own environment, copied into each child's environment before the extra entries.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The binary is taken from ZELVORA_BIN_DIR. If that is unset, "bin" is used, relative to the
// working directory.
fs::path program() {
  const char* dir = std::getenv("ZELVORA_BIN_DIR");
  return fs::path(dir ? dir : "bin") / "zelvora-service";
}

// pid -1 means no child or one already reaped; Server::stop sets it back to -1. out is the
// parent's read end of the pipe.
struct Child {
  pid_t pid = -1;
  int out = -1;  // stdout and stderr together
};

// `env` holds NAME=value entries added to the test's own environment for the
// child only.
Child spawn(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
  // One pipe serves both streams. Its write end is copied onto fds 1 and 2 in the child, so stdout
  // and stderr interleave in one reader, and the child closes the read end.
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<std::string> all = {program().string()};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into the strings in `all`, which stay alive until posix_spawn returns.
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  // `env` is a const reference, so its strings cannot give the non-const char* that envp needs.
  // The copy supplies them.
  std::vector<std::string> extra = env;
  std::vector<char*> envp;
  for (char** e = environ; *e != nullptr; ++e) envp.push_back(*e);
  for (auto& e : extra) envp.push_back(e.data());
  envp.push_back(nullptr);
  Child child;
  if (posix_spawn(&child.pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
    throw std::runtime_error("cannot start " + all[0]);
  }
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes its copy of the write end. Otherwise reading would never reach end of output
  // after the child exits.
  close(fds[1]);
  child.out = fds[0];
  return child;
}

// Reads what is available within the time limit; false at end of output.
bool readSome(int fd, std::string& into, int timeoutMs) {
  pollfd p{fd, POLLIN, 0};
  // A timeout, or a poll failure, returns true and the caller keeps waiting. Only a read of 0 or
  // an error ends the loop.
  if (poll(&p, 1, timeoutMs) <= 0) return true;
  char buf[4096];
  const auto n = read(fd, buf, sizeof buf);
  if (n <= 0) return false;
  into.append(buf, static_cast<std::size_t>(n));
  return true;
}

int waitExit(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  // A normal exit gives its status. Death by a signal gives 128 plus the signal number, so SIGKILL
  // (9) gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

struct Run {
  int code;
  std::string output;
};

// Reads until end of output, with up to 60 s per wait and no overall limit, and only then reaps
// the child. Draining first keeps the child from blocking on a full pipe.
Run run(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
  auto child = spawn(args, env);
  std::string output;
  while (readSome(child.out, output, 60000)) {
  }
  close(child.out);
  return {waitExit(child.pid), output};
}

std::string field(const std::string& output, const std::string& name) {
  std::smatch m;
  // Finds "name:" followed by whitespace and returns the next run of non-space characters, so
  // "password:   ab cd" gives "ab". An absent field gives an empty string.
  if (!std::regex_search(output, m, std::regex(name + R"(:\s+(\S+))"))) return {};
  return m[1];
}

// A running `serve` on port 0, reached on the port its first line names;
// stopped with SIGTERM.
class Server {
 public:
  // Collects output for up to 60 s until the listening line appears. It throws with everything
  // read so far if that line never comes or the output ends, and takes the port from the second
  // group.
  explicit Server(std::vector<std::string> args, const std::vector<std::string>& env = {})
      : child_(spawn(args, env)) {
    std::string output;
    std::smatch m;
    // `(^|\n)` ties the match to the start of a line. A log line that quotes the URL mid-line is
    // therefore not taken for it.
    const std::regex listening(R"((^|\n)service listening url=http://127\.0\.0\.1:(\d+)/v1 )");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!std::regex_search(output, m, listening) && std::chrono::steady_clock::now() < deadline) {
      if (!readSome(child_.out, output, 1000)) break;
    }
    if (m.empty()) throw std::runtime_error("serve did not start: " + output);
    port_ = std::stoi(m[2]);
  }
  ~Server() {
    // Stops a server that the test left running. After stop() the pid is -1, so it is never
    // stopped twice.
    if (child_.pid > 0) stop();
  }
  // Sends SIGTERM, drains the output to its end with up to 30 s per wait, then reaps. The tests
  // expect 0 from a clean shutdown.
  int stop() {
    kill(child_.pid, SIGTERM);
    std::string rest;
    while (readSome(child_.out, rest, 30000)) {
    }
    close(child_.out);
    const int code = waitExit(child_.pid);
    child_.pid = -1;
    return code;
  }
  // Uses a fresh client for each request. The bearer header is added only when a token is given.
  httplib::Result get(const std::string& path, const std::string& token = "") {
    httplib::Client client("127.0.0.1", port_);
    httplib::Headers headers;
    if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
    return client.Get(path, headers);
  }
  std::string login(const std::string& email, const std::string& password) {
    httplib::Client client("127.0.0.1", port_);
    auto res = client.Post("/v1/auth/login", json{{"email", email}, {"password", password}}.dump(), "application/json");
    // Any failure yields an empty token, which callers check with empty().
    if (!res || res->status != 200) return {};
    return json::parse(res->body)["access_token"];
  }

 private:
  Child child_;
  int port_ = 0;
};

class Cli : public ::testing::Test {
 protected:
  std::string db() const { return (dir_ / "service.db").string(); }
  zelvora::base::testing::TempDir temp_;
  // Refers to temp_'s path. temp_ is declared first, so it is built before this reference is
  // bound.
  const fs::path& dir_ = temp_.path();
};

TEST_F(Cli, UsageErrorsExitWithTwoAndSayWhy) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{}, "usage:"},
      {{"frobnicate", "now"}, "unknown command"},
      {{"serve"}, "--db is required"},
      {{"serve", "--db", db(), "--port", "1"}, "unknown option: --port"},
      {{"serve", "--db", db(), "--login-window", "soon"}, "--login-window needs a whole number"},
      {{"account", "create", "--db", db(), "--password", "x"}, "--email is required"},
      {{"update", "publish", "--key", "k"}, "--updates-dir is required"},
      {{"restore-request", "create", "--db", db(), "--email", "a@ornek.com.tr", "--snapshot-id", std::string(65, 'k')},
       "--snapshot-id must be 1 to 64 characters"},
      {{"seed-demo", "--db", db(), "--s3-port", "70000"}, "--s3-port must be a port number"},
  };
  for (const auto& [args, message] : cases) {
    auto result = run(args);
    EXPECT_EQ(result.code, 2) << result.output;
    EXPECT_NE(result.output.find(message), std::string::npos) << result.output;
  }
  // A listen address that is not loopback is refused with exit code 1, and the message names
  // --allow-remote.
  auto remote = run({"serve", "--db", db(), "--listen", "0.0.0.0:0"});
  EXPECT_EQ(remote.code, 1);
  EXPECT_NE(remote.output.find("--allow-remote"), std::string::npos) << remote.output;
  auto duplicate = run({"account", "create", "--db", db(), "--email", "a@ornek.com.tr", "--password", "p"});
  EXPECT_EQ(duplicate.code, 0) << duplicate.output;
  // The second address differs only in case and is reported as existing, so addresses are compared
  // without regard to case.
  auto again = run({"account", "create", "--db", db(), "--email", "A@ornek.com.tr", "--password", "p"});
  EXPECT_EQ(again.code, 1);
  EXPECT_NE(again.output.find("already exists"), std::string::npos) << again.output;
}

TEST_F(Cli, AccountCreatePrintsTheTotpSecretAndUri) {
  auto result = run({"account", "create", "--db", db(), "--email", "iki@ornek.com.tr", "--password", "parola",
                     "--name", "İki Faktör", "--totp"});
  ASSERT_EQ(result.code, 0) << result.output;
  // The account id is "acc_" and 26 uppercase letters or digits, and the secret is 32 base32
  // characters. The otpauth URI must embed that same secret.
  EXPECT_TRUE(std::regex_search(result.output, std::regex(R"(account_id: acc_[0-9A-Z]{26})"))) << result.output;
  EXPECT_TRUE(std::regex_search(result.output, std::regex(R"(totp_secret: [A-Z2-7]{32})"))) << result.output;
  EXPECT_NE(result.output.find("otpauth://totp/Zelvora:iki@ornek.com.tr?secret=" + field(result.output, "totp_secret")),
            std::string::npos);
}

TEST_F(Cli, DemoSeedServesAndSurvivesARestart) {
  auto seeded = run({"seed-demo", "--db", db()});
  ASSERT_EQ(seeded.code, 0) << seeded.output;
  const std::string email = field(seeded.output, "e-mail");
  const std::string password = field(seeded.output, "password");
  EXPECT_EQ(email, "demo@zelvora.test");
  EXPECT_EQ(password.size(), 19U) << seeded.output;

  // Held by unique_ptr so the server can be replaced by a fresh process for the restart check
  // further down.
  auto server = std::make_unique<Server>(std::vector<std::string>{"serve", "--db", db(), "--listen", "127.0.0.1:0"});
  const auto token = server->login(email, password);
  ASSERT_FALSE(token.empty());
  auto jobs = json::parse(server->get("/v1/backup-jobs", token)->body);
  EXPECT_EQ(jobs["total"], 6);
  auto runs = json::parse(server->get("/v1/backup-jobs/account/runs?limit=1", token)->body);
  // limit=1 keeps the reply small, while total still counts every seeded run.
  EXPECT_GT(runs["total"].get<int>(), 1500);
  EXPECT_EQ(json::parse(server->get("/v1/snapshots", token)->body)["data"].size(), 12U);
  EXPECT_EQ(json::parse(server->get("/v1/restore-requests?status=pending", token)->body)["total"], 3);
  for (const char* status : {"success", "warning", "failed", "cancelled"}) {
    auto some = json::parse(server->get(std::string("/v1/backup-jobs/account/runs?limit=1&status=") + status, token)->body);
    EXPECT_GE(some["total"], 1) << status;
  }
  auto notices = json::parse(server->get("/v1/notifications?only_unread=true", token)->body)["data"];
  EXPECT_TRUE(std::any_of(notices.begin(), notices.end(), [](const json& n) { return n["priority"] == "critical"; }));

  // The mobile side files a request and the service posts a notice while serving.
  auto filed = run({"restore-request", "create", "--db", db(), "--email", email, "--snapshot-id", "kabc",
                    "--device-id", "android-7", "--notes", "Acil"});
  ASSERT_EQ(filed.code, 0) << filed.output;
  auto posted = run({"notification", "create", "--db", db(), "--email", email, "--subject", "Bakım",
                     "--body", "Gece bakım çalışması", "--priority", "critical"});
  ASSERT_EQ(posted.code, 0) << posted.output;
  auto pending = json::parse(server->get("/v1/restore-requests?status=pending&limit=1", token)->body);
  EXPECT_EQ(pending["total"], 4);
  // The newest pending request is the one just filed.
  EXPECT_EQ(pending["items"][0]["id"], field(filed.output, "restore_request_id"));
  auto unread = json::parse(server->get("/v1/notifications?only_unread=true&limit=1", token)->body);
  EXPECT_EQ(unread["data"][0]["subject"], "Bakım");
  EXPECT_EQ(server->stop(), 0);

  // A restart keeps accounts, tokens and records.
  server = std::make_unique<Server>(std::vector<std::string>{"serve", "--db", db(), "--listen", "127.0.0.1:0"});
  // The token issued before the restart is still accepted, so tokens are kept in the database.
  EXPECT_EQ(server->get("/v1/backup-jobs", token)->status, 200);
  EXPECT_EQ(json::parse(server->get("/v1/restore-requests?status=pending", token)->body)["total"], 4);
  EXPECT_EQ(server->stop(), 0);
}

TEST_F(Cli, DemoSeedPointsItsStorageAtTheS3PortScriptsRunUses) {
  // A port variable that is not a number makes seed-demo fail as a usage error.
  auto wrong = run({"seed-demo", "--db", db()}, {"ZELVORA_S3_PORT=s3"});
  EXPECT_EQ(wrong.code, 2) << wrong.output;
  EXPECT_NE(wrong.output.find("ZELVORA_S3_PORT must be a port number"), std::string::npos) << wrong.output;

  // The secret key given in the environment must appear neither in the seed's output nor in the
  // storage-backend list below.
  auto seeded = run({"seed-demo", "--db", db()}, {"ZELVORA_S3_PORT=3999", "ZELVORA_S3_SECRET_KEY=cli-raw-secret-9"});
  ASSERT_EQ(seeded.code, 0) << seeded.output;
  EXPECT_NE(seeded.output.find("S3 at http://127.0.0.1:3999 bucket zelvora-offsite"), std::string::npos)
      << seeded.output;
  EXPECT_EQ(seeded.output.find("cli-raw-secret-9"), std::string::npos) << seeded.output;

  Server server({"serve", "--db", db(), "--listen", "127.0.0.1:0"});
  const auto token = server.login(field(seeded.output, "e-mail"), field(seeded.output, "password"));
  ASSERT_FALSE(token.empty());
  auto list = server.get("/v1/storage-backends", token);
  ASSERT_EQ(list->status, 200);
  EXPECT_EQ(list->body.find("cli-raw-secret-9"), std::string::npos) << list->body;
  const auto backends = json::parse(list->body)["data"];
  ASSERT_EQ(backends.size(), 1U) << list->body;
  // The single backend is the one whose id the seed printed as "storage".
  EXPECT_EQ(backends[0]["id"], field(seeded.output, "storage"));
  EXPECT_EQ(backends[0]["config"]["endpoint"], "http://127.0.0.1:3999");
  EXPECT_EQ(server.stop(), 0);
}

TEST_F(Cli, PublishedUpdatesAreOfferedSignedAndDownloadable) {
  const auto key = dir_ / "update.key";
  auto keygen = run({"update", "keygen", "--key", key.string()});
  ASSERT_EQ(keygen.code, 0) << keygen.output;
  const auto publicKey = zelvora::service::base64Decode(field(keygen.output, "public_key"));
  // The public key is printed as base64 and must decode to libsodium's Ed25519 public key size.
  ASSERT_TRUE(publicKey && publicKey->size() == crypto_sign_PUBLICKEYBYTES) << keygen.output;
  // The key file must carry no group or other permission bits.
  EXPECT_EQ(fs::status(key).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
  std::ofstream(dir_ / "zelvora_0.2.0_x64-setup.exe") << "setup";
  auto published = run({"update", "publish", "--updates-dir", (dir_ / "updates").string(), "--key", key.string(),
                        "--target", "windows", "--arch", "x86_64", "--version", "0.2.0", "--package",
                        (dir_ / "zelvora_0.2.0_x64-setup.exe").string(), "--notes", "Hata düzeltmeleri"});
  ASSERT_EQ(published.code, 0) << published.output;

  // Package URLs use the public address; the first line still names the
  // address really bound, at any log level.
  Server server({"serve", "--db", db(), "--listen", "127.0.0.1:0", "--updates-dir", (dir_ / "updates").string(),
                 "--public-url", "https://guncelleme.zelvora.test"},
                {"SPDLOG_LEVEL=warn"});
  auto offered = server.get("/v1/desktop/update/windows/x86_64/0.1.0");
  ASSERT_EQ(offered->status, 200);
  const auto manifest = json::parse(offered->body);
  EXPECT_EQ(manifest["version"], "0.2.0");
  EXPECT_EQ(manifest["notes"], "Hata düzeltmeleri");
  const std::string url = manifest["url"];
  const std::string base = "https://guncelleme.zelvora.test";
  // The package URL starts with the public base. Stripping the base leaves the path to fetch from
  // the loopback server.
  ASSERT_EQ(url.rfind(base, 0), 0U) << url;
  auto package = server.get(url.substr(base.size()));
  ASSERT_EQ(package->status, 200);
  EXPECT_EQ(package->body, "setup");
  const auto signature = zelvora::service::base64Decode(manifest["signature"].get<std::string>());
  ASSERT_TRUE(signature && signature->size() == crypto_sign_BYTES);
  // The signature is detached and covers the package bytes. It is checked with the public key from
  // keygen, and 0 means it verifies.
  EXPECT_EQ(crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature->data()),
                                        reinterpret_cast<const unsigned char*>(package->body.data()),
                                        package->body.size(),
                                        reinterpret_cast<const unsigned char*>(publicKey->data())),
            0);
  // When the current version equals the published one, the answer is 204 with no offer.
  EXPECT_EQ(server.get("/v1/desktop/update/windows/x86_64/0.2.0")->status, 204);
}

TEST_F(Cli, KeygenNeverOverwritesOrFollowsWhatIsAtTheKeyPath) {
  // Links planted at the key's name and at names a writer might use beside it
  // point at a file the attacker would read.
  const auto stolen = dir_ / "stolen";
  // Both links, at the key's name and at that name with ".tmp", point at a file that does not
  // exist.
  for (const char* name : {"update.key", "update.key.tmp"}) fs::create_symlink(stolen, dir_ / name);
  auto planted = run({"update", "keygen", "--key", (dir_ / "update.key").string()});
  EXPECT_EQ(planted.code, 1) << planted.output;
  EXPECT_NE(planted.output.find("already exists"), std::string::npos) << planted.output;
  // The link target still does not exist, so nothing was written through either link.
  EXPECT_FALSE(fs::exists(fs::symlink_status(stolen))) << "the key went through the link";
  EXPECT_TRUE(fs::is_symlink(dir_ / "update.key"));

  // An existing regular file is also refused, and its content stays exactly as it was.
  std::ofstream(dir_ / "old.key") << "previous key\n";
  auto existing = run({"update", "keygen", "--key", (dir_ / "old.key").string()});
  EXPECT_EQ(existing.code, 1) << existing.output;
  EXPECT_EQ(zelvora::base::testing::readFile(dir_ / "old.key"), "previous key\n");
  // Nothing is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 3);
}

}  // namespace
