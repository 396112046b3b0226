// The real engine program with the loopback S3 server: a repository's
// second home made with sync-to, checked, survived by a killed sync, and
// restored on a new device; the refusals; where the secret key never goes.
#include <dirent.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/storage/folder_storage.h"
#include "engine/storage/s3_storage.h"
#include "engine/tests/cli_fixture.h"
#include "engine/tests/s3_server.h"

namespace zelvora::engine::testing {
namespace {
namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

class EngineS3 : public EngineCli {
 protected:
  void SetUp() override {
    EngineCli::SetUp();
    server_ = S3TestServer::get();
    ASSERT_NE(server_, nullptr);
    prefix_ = "ofis-" + randomHex(6) + "/";
  }
  void TearDown() override {
    if (server_ != nullptr) server_->injectFaults(0);
    EngineCli::TearDown();
  }

  // "s3" and its arguments for the server's bucket under `prefix`.
  std::vector<std::string> s3Args(const std::string& prefix) const {
    return {"s3", std::string("--bucket=") + S3TestServer::BUCKET, "--endpoint=" + server_->endpoint(),
            "--region=eu-central-1", "--prefix=" + prefix, std::string("--access-key=") + S3TestServer::ACCESS_KEY,
            "--disable-tls"};
  }
  std::map<std::string, std::string> secretEnv() const {
    return {{"AWS_SECRET_ACCESS_KEY", S3TestServer::SECRET_KEY}};
  }
  Finished repository(const std::string& verb, std::vector<std::string> extra = {}, const fs::path* config = nullptr) {
    std::vector<std::string> args = {"repository", verb};
    auto s3 = s3Args(prefix_);
    args.insert(args.end(), s3.begin(), s3.end());
    args.insert(args.end(), extra.begin(), extra.end());
    args.insert(args.begin(), {"--config-file", (config != nullptr ? *config : config_).string()});
    return runEngine(args, {{"KOPIA_PASSWORD", PASSWORD}, {"AWS_SECRET_ACCESS_KEY", S3TestServer::SECRET_KEY}});
  }
  nlohmann::json syncJson(std::vector<std::string> extra = {}) {
    extra.emplace_back("--json");
    auto r = repository("sync-to", extra);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return nlohmann::json::parse(r.out, nullptr, false);
  }
  // Commands as a new device runs them: its own configuration file,
  // connected to the S3 copy.
  Finished onNewDevice(std::vector<std::string> args) {
    args.insert(args.begin(), {"--config-file", (dir_ / "new-device.config").string()});
    return runEngine(args, {{"KOPIA_PASSWORD", PASSWORD}, {"AWS_SECRET_ACCESS_KEY", S3TestServer::SECRET_KEY}});
  }
  std::vector<std::string> listedIds(const Finished& list) {
    std::vector<std::string> ids;
    auto j = nlohmann::json::parse(list.out, nullptr, false);
    if (j.is_array())
      for (const auto& s : j) ids.push_back(s.value("id", ""));
    return ids;
  }
  S3Storage target() const { return S3Storage(server_->location(prefix_), S3TestServer::secret()); }

  // Two snapshots of a changing source; returns {id, fingerprint} of each.
  std::vector<std::pair<std::string, std::map<std::string, std::string>>> twoSnapshots() {
    createRepository();
    generateTree(source_, 3);
    std::vector<std::pair<std::string, std::map<std::string, std::string>>> out;
    out.emplace_back(snapshot(source_), fingerprint(source_));
    writeRandomFile(source_ / "Ocak" / "yeni fatura.xml", 300'000, 9);
    out.emplace_back(snapshot(source_), fingerprint(source_));
    return out;
  }

  S3TestServer* server_ = nullptr;
  std::string prefix_;
};

TEST_F(EngineS3, SyncedCopyRestoresByteIdenticalOnANewDevice) {
  auto snapshots = twoSnapshots();
  FolderStorage local(repo_);
  const auto objects = 1 + local.listObjects("packs")->size() + local.listObjects("index")->size() + 2;
  // The first copy paced (its pieces interleave across parallel uploads),
  // and still whole.
  auto first = syncJson({"--max-upload-speed=4000000"});
  EXPECT_EQ(first.value("maxUploadSpeed", 0), 4'000'000);
  EXPECT_EQ(first.value("objectsCopied", 0u), objects);  // format record, packs, index files, two manifests
  EXPECT_EQ(first.value("objectsSkipped", -1), 0);
  EXPECT_GT(first.value("bytesCopied", 0), 300'000);
  auto again = syncJson();
  EXPECT_EQ(again.value("objectsCopied", -1), 0);
  EXPECT_EQ(again.value("objectsSkipped", 0u), objects - 1);  // all but the format record
  auto check = repository("verify-target", {"--json"});
  ASSERT_EQ(check.exitCode, 0) << check.err;
  auto checked = nlohmann::json::parse(check.out);
  EXPECT_TRUE(checked["complete"].get<bool>());
  EXPECT_EQ(checked["snapshots"], 2);

  // The disk is gone: the local repository and the connection with it.
  fs::remove_all(repo_);
  fs::remove(config_);
  std::vector<std::string> connect = {"repository", "connect"};
  auto s3 = s3Args(prefix_);
  connect.insert(connect.end(), s3.begin(), s3.end());
  auto connected = onNewDevice(connect);
  ASSERT_EQ(connected.exitCode, 0) << connected.err;
  auto status = onNewDevice({"repository", "status", "--json"});
  ASSERT_EQ(status.exitCode, 0) << status.err;
  EXPECT_EQ(nlohmann::json::parse(status.out)["storage"]["type"], "s3");
  auto list = onNewDevice({"snapshot", "list", "--json"});
  ASSERT_EQ(list.exitCode, 0) << list.err;
  ASSERT_EQ(listedIds(list).size(), 2u);
  for (const auto& [id, expected] : snapshots) {
    fs::path restored = dir_ / ("restored-" + id.substr(0, 8));
    auto r = onNewDevice({"snapshot", "restore", id, restored.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(fingerprint(restored), expected) << id;
  }
  // Brought home to a folder on the new device, it opens there as well.
  const fs::path home = dir_ / "home-repo";
  auto homeSync = onNewDevice({"repository", "sync-to", "filesystem", "--path=" + home.string(), "--json"});
  ASSERT_EQ(homeSync.exitCode, 0) << homeSync.err;
  EXPECT_EQ(nlohmann::json::parse(homeSync.out).value("objectsCopied", 0u), objects);
  EXPECT_EQ(onNewDevice({"repository", "verify-target", "filesystem", "--path=" + home.string()}).exitCode, 0);
  ASSERT_EQ(kopia({"repository", "connect", "filesystem", "--path=" + home.string()}).exitCode, 0);
  EXPECT_EQ(listedIds(kopia({"snapshot", "list", "--json"})).size(), 2u);

  // The copy is a working repository: a new snapshot goes straight to S3.
  writeRandomFile(source_ / "Şubat" / "rapor.pdf", 200'000, 11);
  auto direct = onNewDevice({"snapshot", "create", source_.string(), "--json"});
  ASSERT_EQ(direct.exitCode, 0) << direct.err;
  EXPECT_EQ(listedIds(onNewDevice({"snapshot", "list", "--json"})).size(), 3u);
  EXPECT_EQ(onNewDevice({"snapshot", "verify"}).exitCode, 0);
}

TEST_F(EngineS3, KilledSyncLeavesAConsistentTargetThatTheNextSyncCompletes) {
  auto snapshots = twoSnapshots();
  // Objects go packs, index files, manifests; kill after the first pack,
  // after the first index file and between the two manifests.
  FolderStorage local(repo_);
  const int packs = static_cast<int>(local.listObjects("packs")->size());
  const int indexes = static_cast<int>(local.listObjects("index")->size());
  ASSERT_EQ(local.listObjects("snapshots")->size(), 2u);
  const int betweenManifests = packs + indexes + 1;
  for (int killAt : {1, packs + 1, betweenManifests}) {
    SCOPED_TRACE("killed after object " + std::to_string(killAt));
    prefix_ = "ofis-" + randomHex(6) + "/";
    std::vector<std::string> args = {"--config-file", config_.string(), "repository", "sync-to"};
    auto s3 = s3Args(prefix_);
    args.insert(args.end(), s3.begin(), s3.end());
    args.emplace_back("--parallel=1");
    auto killed = runEngine(args, {{"KOPIA_PASSWORD", PASSWORD},
                                   {"AWS_SECRET_ACCESS_KEY", S3TestServer::SECRET_KEY},
                                   {"ZELVORA_ENGINE_FAULT", "sync-after-object:" + std::to_string(killAt)}});
    ASSERT_EQ(killed.signal, SIGKILL) << killed.err;
    EXPECT_EQ(repository("verify-target").exitCode, 1);

    // What the stopped copy lists, it restores.
    fs::path device = dir_ / ("device-" + std::to_string(killAt) + ".config");
    std::vector<std::string> connect = {"--config-file", device.string(), "repository", "connect"};
    connect.insert(connect.end(), s3.begin(), s3.end());
    const std::map<std::string, std::string> env = {{"KOPIA_PASSWORD", PASSWORD},
                                                    {"AWS_SECRET_ACCESS_KEY", S3TestServer::SECRET_KEY}};
    ASSERT_EQ(runEngine(connect, env).exitCode, 0);
    auto partial = runEngine({"--config-file", device.string(), "snapshot", "list", "--json"}, env);
    ASSERT_EQ(partial.exitCode, 0) << partial.err;
    EXPECT_EQ(listedIds(partial).size(), killAt == betweenManifests ? 1u : 0u);
    auto verified = runEngine({"--config-file", device.string(), "snapshot", "verify"}, env);
    EXPECT_EQ(verified.exitCode, 0) << verified.err;

    ASSERT_GT(syncJson().value("objectsCopied", 0), 0);
    EXPECT_EQ(repository("verify-target").exitCode, 0);
    for (const auto& [id, expected] : snapshots) {
      fs::path restored = dir_ / ("restored-" + std::to_string(killAt) + "-" + id.substr(0, 8));
      auto r = runEngine({"--config-file", device.string(), "snapshot", "restore", id, restored.string()}, env);
      ASSERT_EQ(r.exitCode, 0) << r.err;
      EXPECT_EQ(fingerprint(restored), expected);
    }
  }
}

TEST_F(EngineS3, ServerErrorsAreRetriedAndAGapIsFoundAndFilled) {
  twoSnapshots();
  server_->injectFaults(3, "500");
  auto synced = syncJson();
  ASSERT_GT(synced.value("objectsCopied", 0), 0);

  // A pack lost on the target: the check names it, the next sync copies it alone.
  auto packs = target().listObjects("packs");
  ASSERT_TRUE(packs && !packs->empty());
  ASSERT_TRUE(target().remove(packs->front().name));
  auto check = repository("verify-target", {"--json"});
  EXPECT_EQ(check.exitCode, 1);
  EXPECT_THAT(check.err, HasSubstr("[TARGET_INCOMPLETE]"));
  auto checked = nlohmann::json::parse(check.out);
  EXPECT_EQ(checked["missing"], nlohmann::json::array({packs->front().name}));
  EXPECT_EQ(syncJson().value("objectsCopied", -1), 1);

  // Forgotten locally and reclaimed: --delete takes it off the target too.
  auto ids = listedIds(kopia({"snapshot", "list", "--json"}));
  ASSERT_EQ(kopia({"snapshot", "delete", ids.front()}).exitCode, 0);
  ASSERT_EQ(kopia({"maintenance", "run", "--full", "--safety=none"}).exitCode, 0);
  auto mirrored = repository("sync-to", {"--delete", "--json"});
  ASSERT_EQ(mirrored.exitCode, 0) << mirrored.err;
  EXPECT_GE(nlohmann::json::parse(mirrored.out).value("objectsDeleted", 0), 1);
  EXPECT_EQ(repository("verify-target").exitCode, 0);
  EXPECT_EQ(target().list("snapshots")->size(), 1u);
}

TEST_F(EngineS3, RefusalsExitOneWithTheirCodesAndNeverShowTheSecret) {
  createRepository();
  const std::string secret = S3TestServer::SECRET_KEY;
  const std::string other = "ofis-" + randomHex(6) + "/";
  ASSERT_TRUE(target().put("unrelated.txt", Bytes{1, 2, 3}));  // prefix_ now holds a foreign object
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    const char* code;
  };
  auto with = [&](std::vector<std::string> head, const std::string& prefix, std::vector<std::string> change) {
    auto s3 = s3Args(prefix);
    for (const auto& c : change) {
      auto name = c.substr(0, c.find('='));
      std::erase_if(s3, [&](const std::string& a) { return a.starts_with(name + "=") || a == name; });
      if (c.find('=') != std::string::npos || c == "--disable-tls") s3.push_back(c);
    }
    head.insert(head.end(), s3.begin(), s3.end());
    return head;
  };
  const std::map<std::string, std::string> good = {{"AWS_SECRET_ACCESS_KEY", secret}};
  const std::vector<Case> cases = {
      {"wrong secret", with({"repository", "create"}, other, {}), {{"AWS_SECRET_ACCESS_KEY", "yanlis-anahtar"}},
       "AUTH_FAILED"},
      {"unknown key id", with({"repository", "sync-to"}, other, {"--access-key=kimse"}), good, "AUTH_FAILED"},
      {"missing bucket", with({"repository", "connect"}, other, {"--bucket=olmayan-kova"}), good,
       "BUCKET_NOT_FOUND"},
      {"nobody listening", with({"repository", "create"}, other, {"--endpoint=127.0.0.1:1"}), good, "UNREACHABLE"},
      {"secret on the command line", with({"repository", "create"}, other, {"--secret-access-key=" + secret}), good,
       "USAGE"},
      {"no secret in the environment", with({"repository", "create"}, other, {}), {}, "CREDENTIALS_MISSING"},
      {"endpoint with a scheme", with({"repository", "create"}, other, {"--endpoint=http://127.0.0.1:9"}), good,
       "USAGE"},
      {"sync into a foreign prefix", with({"repository", "sync-to"}, prefix_, {}), good, "USAGE"},
      {"a send limit in megabits", with({"repository", "sync-to"}, other, {"--max-upload-speed=2.5"}), good, "USAGE"},
      {"create over a foreign prefix", with({"repository", "create"}, prefix_, {}), good, "USAGE"},
  };
  for (const auto& c : cases) {
    auto r = kopia(c.args, PASSWORD, c.env);
    EXPECT_EQ(r.exitCode, 1) << c.what;
    EXPECT_THAT(r.err, HasSubstr(std::string("[") + c.code + "]")) << c.what << ": " << r.err;
    EXPECT_EQ(lineCount(r.err), 1u) << c.what << ": " << r.err;
    EXPECT_THAT(r.err + r.out, Not(HasSubstr(secret))) << c.what;
  }
  EXPECT_EQ(*target().list("snapshots"), std::vector<std::string>{});
  EXPECT_FALSE(*S3Storage(server_->location(other), S3TestServer::secret()).exists("zelvora.repository"));

  // A target that holds another repository is refused too.
  fs::path second = dir_ / "second.config";
  auto created = runEngine({"--config-file", second.string(), "repository", "create", "filesystem",
                            "--path=" + (dir_ / "second-repo").string()},
                           {{"KOPIA_PASSWORD", PASSWORD}});
  ASSERT_EQ(created.exitCode, 0);
  prefix_ = other;
  ASSERT_EQ(repository("sync-to").exitCode, 0);
  auto foreign = repository("sync-to", {}, &second);
  EXPECT_EQ(foreign.exitCode, 1);
  EXPECT_THAT(foreign.err, HasSubstr("holds a different repository"));
  EXPECT_THAT(foreign.err, HasSubstr("[REPO_EXISTS]"));
}

// A hostile provider's listing: a key that climbs out of the repository
// (libcurl resolves its ".." to an object the provider planted at the bucket's
// top) and one the repository never names. Bringing the copy home refuses
// both before anything is written, and nothing appears outside the folder.
TEST_F(EngineS3, ListedKeysOutsideTheRepositorysNamingAreRefusedWhenBroughtHome) {
  createRepository();
  generateTree(source_, 1);
  ASSERT_FALSE(snapshot(source_).empty());
  ASSERT_GT(syncJson().value("objectsCopied", 0), 0);
  const std::string planted = "planted-" + randomHex(4);
  ASSERT_TRUE(S3Storage(server_->location(""), S3TestServer::secret()).put(planted, Bytes{'o', 'w', 'n', 'e', 'd'}));
  std::vector<std::string> connect = {"repository", "connect"};
  auto s3 = s3Args(prefix_);
  connect.insert(connect.end(), s3.begin(), s3.end());
  ASSERT_EQ(onNewDevice(connect).exitCode, 0);

  const fs::path home = dir_ / "home" / "repo";
  fs::create_directories(home.parent_path());
  for (const std::string& key : {"packs/../../" + planted, std::string("packs/ab/notes.txt")}) {
    SCOPED_TRACE(key);
    server_->injectListedKey(prefix_ + key, prefix_ + "packs/");
    auto brought = onNewDevice({"repository", "sync-to", "filesystem", "--path=" + home.string(), "--json"});
    EXPECT_EQ(brought.exitCode, 1) << brought.out;
    EXPECT_THAT(brought.err, HasSubstr("[FOREIGN_OBJECT]"));
    EXPECT_EQ(lineCount(brought.err), 1u) << brought.err;
    EXPECT_FALSE(fs::exists(home.parent_path() / planted));
    EXPECT_FALSE(fs::exists(home / "packs" / "ab" / "notes.txt"));
    EXPECT_FALSE(fs::exists(home / "zelvora.repository"));
  }
  // The same copy, listed honestly, comes home whole.
  auto brought = onNewDevice({"repository", "sync-to", "filesystem", "--path=" + home.string(), "--json"});
  ASSERT_EQ(brought.exitCode, 0) << brought.err;
  EXPECT_EQ(onNewDevice({"repository", "verify-target", "filesystem", "--path=" + home.string()}).exitCode, 0);
}

// Every process's command line, read while the sync runs.
std::string allCommandLines() {
  std::string all;
  DIR* proc = ::opendir("/proc");
  while (dirent* entry = proc != nullptr ? ::readdir(proc) : nullptr) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    std::ifstream in(fs::path("/proc") / entry->d_name / "cmdline", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    all += text.str() + "\n";
  }
  if (proc != nullptr) ::closedir(proc);
  return all;
}

TEST_F(EngineS3, TheSecretKeyIsInNoCommandLineEnvironmentOrFile) {
  createRepository();
  fs::create_directories(source_);
  for (int i = 0; i < 6; ++i) writeRandomFile(source_ / ("büyük-" + std::to_string(i) + ".bin"), 5'000'000, 20 + i);
  ASSERT_FALSE(snapshot(source_).empty());
  std::vector<std::string> args = {"--config-file", config_.string(), "repository", "sync-to"};
  auto s3 = s3Args(prefix_);
  args.insert(args.end(), s3.begin(), s3.end());
  args.emplace_back("--parallel=1");
  Running sync(args, {{"KOPIA_PASSWORD", PASSWORD}, {"AWS_SECRET_ACCESS_KEY", S3TestServer::SECRET_KEY}});
  sync.waitForStderr(1);  // the progress line: the sync is under way
  std::string seen = allCommandLines();
  std::ifstream env(fs::path("/proc") / std::to_string(sync.pid()) / "environ", std::ios::binary);
  std::stringstream environ;
  environ << env.rdbuf();
  auto done = sync.wait();
  ASSERT_EQ(done.exitCode, 0) << done.err;
  EXPECT_THAT(seen, HasSubstr("sync-to"));  // the scan saw the running sync
  EXPECT_THAT(seen, Not(HasSubstr(S3TestServer::SECRET_KEY)));
  EXPECT_THAT(environ.str(), Not(HasSubstr(S3TestServer::SECRET_KEY)));
  EXPECT_THAT(done.out + done.err, Not(HasSubstr(S3TestServer::SECRET_KEY)));

  // A connection to S3 records where, never the key.
  std::vector<std::string> connect = {"repository", "connect"};
  connect.insert(connect.end(), s3.begin(), s3.end());
  ASSERT_EQ(onNewDevice(connect).exitCode, 0);
  std::ifstream file(dir_ / "new-device.config");
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_THAT(text.str(), HasSubstr(S3TestServer::ACCESS_KEY));
  EXPECT_THAT(text.str(), Not(HasSubstr(S3TestServer::SECRET_KEY)));
}

}  // namespace
}  // namespace zelvora::engine::testing
