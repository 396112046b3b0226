// The engine program run for real on temporary folders, the way the client
// runs it: "--config-file" first, the password only in KOPIA_PASSWORD.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/common/random.h"
#include "engine/tests/engine_process.h"
#include "engine/tests/tree_fixture.h"

namespace zelvora::engine::testing {
namespace {
namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* PASSWORD = "gizli parola ğüşİ 42";

std::uint64_t folderBytes(const fs::path& root) {
  std::uint64_t total = 0;
  for (auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) total += e.file_size();
  return total;
}

std::size_t lineCount(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

class EngineCli : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("zelvora-engine-" + randomHex(6));
    fs::create_directories(dir_ / "configs");
    config_ = dir_ / "configs" / "acc.config";
    repo_ = dir_ / "repo" / "acc";
    source_ = dir_ / "source";
  }
  void TearDown() override { fs::remove_all(dir_); }

  Finished kopia(std::vector<std::string> args, const std::string& password = PASSWORD,
                 std::map<std::string, std::string> env = {}) {
    args.insert(args.begin(), {"--config-file", config_.string()});
    if (!password.empty()) env["KOPIA_PASSWORD"] = password;
    return runEngine(args, env);
  }

  void createRepository() {
    auto r = kopia({"repository", "create", "filesystem", "--path=" + repo_.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }

  // Creates a snapshot of `source` and returns its id.
  std::string snapshot(const fs::path& source, std::map<std::string, std::string> env = {}) {
    auto r = kopia({"snapshot", "create", source.string(), "--json"}, PASSWORD, std::move(env));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    auto j = nlohmann::json::parse(r.out, nullptr, false);
    if (j.is_discarded()) return "";
    return j.value("id", "");
  }

  void expectRestoresTo(const std::string& id, const std::map<std::string, std::string>& expected) {
    fs::path target = dir_ / ("check-" + randomHex(4));
    auto r = kopia({"snapshot", "restore", id, target.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(fingerprint(target), expected);
  }

  fs::path dir_, config_, repo_, source_;
};

TEST_F(EngineCli, RepositoryCreateConnectStatusDisconnect) {
  // Both forms of --config-file; the client passes two separate arguments.
  auto created = runEngine({"--config-file=" + config_.string(), "repository", "create", "filesystem",
                            "--path=" + repo_.string()},
                           {{"KOPIA_PASSWORD", PASSWORD}});
  ASSERT_EQ(created.exitCode, 0) << created.err;

  auto status = kopia({"repository", "status", "--json"}, "");
  ASSERT_EQ(status.exitCode, 0) << status.err;
  auto j = nlohmann::json::parse(status.out);
  EXPECT_EQ(j["configFile"], config_.string());
  EXPECT_EQ(j["storage"]["type"], "filesystem");
  EXPECT_EQ(j["storage"]["config"]["path"], repo_.string());
  EXPECT_EQ(j["uniqueID"].get<std::string>().size(), 32u);
  EXPECT_EQ(j["formatVersion"], "1");

  // A wrong password is refused and leaves the connection file as it was.
  fs::path other = dir_ / "configs" / "other.config";
  auto wrong = runEngine({"--config-file", other.string(), "repository", "connect", "filesystem",
                          "--path=" + repo_.string()},
                         {{"KOPIA_PASSWORD", "yanlış"}});
  EXPECT_EQ(wrong.exitCode, 1);
  EXPECT_THAT(wrong.err, HasSubstr("invalid repository password"));
  EXPECT_EQ(lineCount(wrong.err), 1u);
  EXPECT_FALSE(fs::exists(other));
  auto connected = runEngine({"--config-file", other.string(), "repository", "connect", "filesystem",
                              "--path=" + repo_.string()},
                             {{"KOPIA_PASSWORD", PASSWORD}});
  EXPECT_EQ(connected.exitCode, 0) << connected.err;

  EXPECT_EQ(kopia({"repository", "disconnect"}, "").exitCode, 0);
  auto gone = kopia({"repository", "status", "--json"}, "");
  EXPECT_EQ(gone.exitCode, 1);
  EXPECT_THAT(gone.err, HasSubstr("not connected"));
  EXPECT_TRUE(fs::exists(repo_ / "zelvora.repository"));  // the data stays
}

TEST_F(EngineCli, RefusalsExitOneWithOneClearLine) {
  createRepository();
  fs::create_directories(dir_ / "busy");
  std::ofstream(dir_ / "busy" / "notlar.txt") << "başka dosya";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string password;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"existing repository", {"repository", "create", "filesystem", "--path=" + repo_.string()}, PASSWORD,
       "already holds a repository"},
      {"folder with other files", {"repository", "create", "filesystem", "--path=" + (dir_ / "busy").string()},
       PASSWORD, "is not empty"},
      {"no password", {"repository", "create", "filesystem", "--path=" + (dir_ / "new").string()}, "",
       "KOPIA_PASSWORD is not set"},
      {"s3 storage",
       {"repository", "create", "s3", "--bucket=b", "--access-key=AK", "--secret-access-key=SÜPERGİZLİ"}, PASSWORD,
       "s3 storage is not supported"},
      {"password flag", {"repository", "connect", "filesystem", "--path=x", "--password=abc"}, PASSWORD,
       "KOPIA_PASSWORD only"},
      {"unknown flag", {"snapshot", "list", "--everything"}, PASSWORD, "unknown flag --everything"},
      {"unknown snapshot", {"snapshot", "restore", "0123456789abcdef", (dir_ / "t").string()}, PASSWORD,
       "not found"},
      {"missing source", {"snapshot", "create", (dir_ / "yok").string()}, PASSWORD, "cannot read source"},
  };
  for (const auto& c : cases) {
    auto r = kopia(c.args, c.password);
    EXPECT_EQ(r.exitCode, 1) << c.what;
    EXPECT_THAT(r.err, HasSubstr(c.message)) << c.what;
    EXPECT_EQ(lineCount(r.err), 1u) << c.what << ": " << r.err;
    EXPECT_THAT(r.err + r.out, Not(HasSubstr("SÜPERGİZLİ"))) << c.what;
  }
  EXPECT_FALSE(fs::exists(dir_ / "new"));
}

TEST_F(EngineCli, RoundTripRestoresEveryFileModeTimeAndLink) {
  createRepository();
  generateTree(source_, 1);
  const auto expected = fingerprint(source_);

  auto created = kopia({"snapshot", "create", source_.string(), "--description=Ocak yedeği", "--tags=musteri:acme",
                        "--json"});
  ASSERT_EQ(created.exitCode, 0) << created.err;
  EXPECT_THAT(created.err, HasSubstr("(100.0%)"));
  auto record = nlohmann::json::parse(created.out);
  const std::string id = record["id"];

  auto list = kopia({"snapshot", "list", source_.string(), "--json"});
  ASSERT_EQ(list.exitCode, 0) << list.err;
  auto items = nlohmann::json::parse(list.out);
  ASSERT_EQ(items.size(), 1u);
  const auto& item = items[0];
  EXPECT_EQ(item["id"], id);
  EXPECT_EQ(item["source"]["path"], source_.string());
  EXPECT_FALSE(item["source"]["host"].get<std::string>().empty());
  EXPECT_EQ(item["description"], "Ocak yedeği");
  EXPECT_EQ(item["tags"]["musteri"], "acme");
  EXPECT_EQ(item["rootID"], item["rootEntry"]["obj"]);
  EXPECT_EQ(item["rootEntry"]["summ"]["files"], 9);
  EXPECT_EQ(item["rootEntry"]["summ"]["symlinks"], 2);
  EXPECT_EQ(item["rootEntry"]["summ"]["dirs"], 29);  // the root included
  EXPECT_FALSE(item["startTime"].get<std::string>().empty());

  // The target already holds an older copy of one file and a file of its own:
  // the first is overwritten, the second left alone.
  fs::path target = dir_ / "hedef klasör";
  fs::create_directories(target / "Muhasebe 2024");
  std::ofstream(target / "Muhasebe 2024" / "Şirket Defteri ğüşıöç İ.txt") << "eski içerik";
  std::ofstream(target / "fazladan.txt") << "kalmalı";
  auto restored = kopia({"snapshot", "restore", id, target.string()});
  ASSERT_EQ(restored.exitCode, 0) << restored.err;
  EXPECT_THAT(restored.err, HasSubstr("\r"));
  EXPECT_THAT(restored.err, HasSubstr("(100.0%)"));
  EXPECT_THAT(restored.out, HasSubstr("Restored 9 files"));
  auto got = fingerprint(target);
  EXPECT_EQ(got.erase("fazladan.txt"), 1u);
  EXPECT_EQ(got, expected);

  auto verified = kopia({"snapshot", "verify"});
  EXPECT_EQ(verified.exitCode, 0) << verified.err;
  EXPECT_THAT(verified.out, HasSubstr("0 error(s)"));
}

TEST_F(EngineCli, UnchangedDataAddsAlmostNothingAndChangesRestoreExactly) {
  createRepository();
  generateTree(source_, 2);
  const auto first = fingerprint(source_);
  const std::string id1 = snapshot(source_);
  std::uint64_t afterFirst = folderBytes(repo_);

  auto again = kopia({"snapshot", "create", source_.string(), "--json"});
  ASSERT_EQ(again.exitCode, 0) << again.err;
  auto stats = nlohmann::json::parse(again.out)["stats"];
  EXPECT_EQ(stats["cachedFiles"], stats["fileCount"]);  // nothing was read again
  EXPECT_LT(folderBytes(repo_) - afterFirst, 8u * 1024);  // one manifest, no data

  // Change one file in place (same size), add one, remove one.
  fs::path changed = source_ / "Muhasebe 2024" / "Ocak ayı" / "yedek.bak";
  {
    std::fstream f(changed, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(700 * 1024);
    f << "değişti";
  }
  std::ofstream(source_ / "yeni dosya.txt") << "yeni";
  fs::remove(source_ / "tek bayt");
  const auto second = fingerprint(source_);
  std::uint64_t beforeThird = folderBytes(repo_);
  const std::string id3 = snapshot(source_);
  // At most the changed file's chunks, the new file and the trees above them
  // are new: no other file is stored again.
  EXPECT_LT(folderBytes(repo_) - beforeThird, fs::file_size(changed) + 64u * 1024);

  expectRestoresTo(id3, second);
  expectRestoresTo(id1, first);
}

TEST_F(EngineCli, WrongPasswordRestoreWritesNothing) {
  createRepository();
  generateTree(source_, 3);
  const std::string id = snapshot(source_);
  fs::path target = dir_ / "hedef";
  auto r = kopia({"snapshot", "restore", id, target.string()}, "yanlış parola");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(r.err, HasSubstr("invalid repository password"));
  EXPECT_EQ(lineCount(r.err), 1u);
  EXPECT_FALSE(fs::exists(target));
  EXPECT_EQ(kopia({"snapshot", "verify"}, "yanlış parola").exitCode, 1);
}

TEST_F(EngineCli, DamagedPackFailsVerifyAndRestoreNamingItWithoutWrongBytes) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> damage;
  };
  const Case cases[] = {
      {"one flipped byte",
       [](const fs::path& p) {
         std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
         f.seekg(static_cast<std::streamoff>(fs::file_size(p) / 2));
         char c = 0;
         f.get(c);
         f.seekp(static_cast<std::streamoff>(fs::file_size(p) / 2));
         f.put(static_cast<char>(c ^ 0x20));
       }},
      {"truncated", [](const fs::path& p) { fs::resize_file(p, fs::file_size(p) / 2); }},
  };
  generateTree(source_, 4);
  const auto expected = fingerprint(source_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(repo_);
    fs::remove(config_);
    createRepository();
    const std::string id = snapshot(source_);
    fs::path pack;
    for (auto& e : fs::recursive_directory_iterator(repo_ / "packs"))
      if (e.is_regular_file()) pack = e.path();  // a small tree makes exactly one pack
    ASSERT_FALSE(pack.empty());
    c.damage(pack);

    auto verified = kopia({"snapshot", "verify", id});
    EXPECT_EQ(verified.exitCode, 1);
    EXPECT_THAT(verified.err, HasSubstr(pack.string()));

    fs::path target = dir_ / ("hedef-" + randomHex(3));
    auto restored = kopia({"snapshot", "restore", id, target.string()});
    EXPECT_EQ(restored.exitCode, 1);
    EXPECT_THAT(restored.err, HasSubstr(pack.string()));
    // Whatever was written is right: every file present matches its source,
    // and no temporary is left behind.
    if (fs::exists(target)) {
      auto got = fingerprint(target);
      for (const auto& [path, print] : got) {
        EXPECT_THAT(path, Not(HasSubstr(".zr-")));
        if (print[0] == 'f') {
          EXPECT_EQ(print, expected.at(path)) << path;
        }
      }
    }
  }
}

TEST_F(EngineCli, KilledBackupLeavesEarlierSnapshotsAndTheNextRunWorking) {
  createRepository();
  generateTree(source_, 5);
  const auto original = fingerprint(source_);
  const std::string id1 = snapshot(source_);
  writeRandomFile(source_ / "büyük yeni dosya.bin", 2 * 1024 * 1024, 99);
  const auto grown = fingerprint(source_);

  for (const char* point : {"after-pack:1", "before-index", "after-index"}) {
    SCOPED_TRACE(point);
    auto killed = kopia({"snapshot", "create", source_.string()}, PASSWORD, {{"ZELVORA_ENGINE_FAULT", point}});
    EXPECT_EQ(killed.signal, SIGKILL);
    auto list = kopia({"snapshot", "list", "--json"});
    ASSERT_EQ(list.exitCode, 0) << list.err;
    EXPECT_EQ(nlohmann::json::parse(list.out).size(), 1u);
    EXPECT_EQ(kopia({"snapshot", "verify"}).exitCode, 0);
  }
  // Killed from outside while it waits for the writer's lock.
  {
    int lockFd = ::open((repo_ / "lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_EQ(::flock(lockFd, LOCK_EX), 0);
    Running waiting({"--config-file", config_.string(), "snapshot", "create", source_.string()},
                    {{"KOPIA_PASSWORD", PASSWORD}});
    EXPECT_THAT(waiting.waitForStderr(10), HasSubstr("Waiting"));
    waiting.kill(SIGKILL);
    EXPECT_EQ(waiting.wait().signal, SIGKILL);
    ::close(lockFd);
  }
  expectRestoresTo(id1, original);
  const std::string id2 = snapshot(source_);
  expectRestoresTo(id2, grown);
  auto verified = kopia({"snapshot", "verify"});
  EXPECT_EQ(verified.exitCode, 0) << verified.err;
}

TEST_F(EngineCli, KilledRestoreLeavesOnlyWholeFilesAndCanBeRunAgain) {
  createRepository();
  generateTree(source_, 6);
  const auto expected = fingerprint(source_);
  const std::string id = snapshot(source_);
  fs::path target = dir_ / "hedef";
  auto killed = kopia({"snapshot", "restore", id, target.string()}, PASSWORD, {{"ZELVORA_ENGINE_FAULT", "mid-restore:3"}});
  EXPECT_EQ(killed.signal, SIGKILL);
  for (const auto& [path, print] : fingerprint(target)) {
    if (print[0] == 'f' && path.find(".zr-") == std::string::npos) {
      EXPECT_EQ(print, expected.at(path)) << path;
    }
  }
  auto again = kopia({"snapshot", "restore", id, target.string()});
  ASSERT_EQ(again.exitCode, 0) << again.err;
  auto got = fingerprint(target);
  std::erase_if(got, [](const auto& kv) { return kv.first.find(".zr-") != std::string::npos; });
  EXPECT_EQ(got, expected);
}

TEST_F(EngineCli, ConcurrentSnapshotsBothSucceed) {
  createRepository();
  generateTree(source_ / "a", 7);
  generateTree(source_ / "b", 8);
  Running first({"--config-file", config_.string(), "snapshot", "create", (source_ / "a").string()},
                {{"KOPIA_PASSWORD", PASSWORD}});
  Running second({"--config-file", config_.string(), "snapshot", "create", (source_ / "b").string()},
                 {{"KOPIA_PASSWORD", PASSWORD}});
  auto r1 = first.wait();
  auto r2 = second.wait();
  EXPECT_EQ(r1.exitCode, 0) << r1.err;
  EXPECT_EQ(r2.exitCode, 0) << r2.err;
  auto list = kopia({"snapshot", "list", "--json"});
  EXPECT_EQ(nlohmann::json::parse(list.out).size(), 2u);
  auto verified = kopia({"snapshot", "verify"});
  EXPECT_EQ(verified.exitCode, 0) << verified.err;
}

TEST_F(EngineCli, PasswordIsNeverInAnyProcessArguments) {
  createRepository();
  generateTree(source_, 9);
  // Hold the writer's lock so the engine is caught alive mid-command.
  int lockFd = ::open((repo_ / "lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_EQ(::flock(lockFd, LOCK_EX), 0);
  Running running({"--config-file", config_.string(), "snapshot", "create", source_.string()},
                  {{"KOPIA_PASSWORD", PASSWORD}});
  ASSERT_THAT(running.waitForStderr(10), HasSubstr("Waiting"));
  auto readAll = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  std::size_t scanned = 0;
  for (auto& proc : fs::directory_iterator("/proc")) {
    std::string name = proc.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    EXPECT_THAT(readAll(proc.path() / "cmdline"), Not(HasSubstr(PASSWORD))) << "pid " << name;
    ++scanned;
  }
  EXPECT_GT(scanned, 1u);
  // The engine also scrubs the copy in its own environment block.
  EXPECT_THAT(readAll(fs::path("/proc") / std::to_string(running.pid()) / "environ"), Not(HasSubstr(PASSWORD)));
  ::close(lockFd);
  auto done = running.wait();
  EXPECT_EQ(done.exitCode, 0) << done.err;
  EXPECT_THAT(done.out + done.err, Not(HasSubstr(PASSWORD)));
}

}  // namespace
}  // namespace zelvora::engine::testing
