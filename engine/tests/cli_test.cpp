// The engine program run for real on temporary folders, the way the client
// runs it: "--config-file" first, the password only in KOPIA_PASSWORD.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "engine/common/random.h"
#include "engine/tests/cli_fixture.h"
#include "engine/tests/engine_process.h"
#include "engine/tests/tree_fixture.h"

namespace zelvora::engine::testing {
namespace {
namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// Adds up the sizes of regular files under root, recursing into subfolders; folders and symbolic
// links add nothing. The tests compare it before and after a command to measure how far the
// repository grew or shrank. The directory iterator throws if root does not exist, so it is only
// called on a repository already created.
std::uint64_t folderBytes(const fs::path& root) {
  std::uint64_t total = 0;
  for (auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) total += e.file_size();
  return total;
}

// Creates the repository with the joined "--config-file=path" form by calling runEngine directly,
// because the fixture's runner always adds the separate two-argument form, so both spellings are
// covered.
TEST_F(EngineCli, RepositoryCreateConnectStatusDisconnect) {
  // Both forms of --config-file; the client passes two separate arguments.
  auto created = runEngine({"--config-file=" + config_.string(), "repository", "create", "filesystem",
                            "--path=" + repo_.string()},
                           {{"KOPIA_PASSWORD", PASSWORD}});
  ASSERT_EQ(created.exitCode, 0) << created.err;

  // An empty password makes the fixture's runner leave KOPIA_PASSWORD unset, so status must answer
  // from the connection file alone, without unlocking the repository.
  auto status = kopia({"repository", "status", "--json"}, "");
  ASSERT_EQ(status.exitCode, 0) << status.err;
  auto j = nlohmann::json::parse(status.out);
  EXPECT_EQ(j["configFile"], config_.string());
  EXPECT_EQ(j["storage"]["type"], "filesystem");
  EXPECT_EQ(j["storage"]["config"]["path"], repo_.string());
  // Only the length of uniqueID is fixed here: 32 characters. Its value is not compared against
  // anything.
  EXPECT_EQ(j["uniqueID"].get<std::string>().size(), 32u);
  EXPECT_EQ(j["formatVersion"], "1");

  // A wrong password is refused and leaves the connection file as it was.
  fs::path other = dir_ / "configs" / "other.config";
  // Connects through a second connection file so the fixture's own file is not touched; runEngine
  // is used because the fixture's runner would put its own config path first.
  auto wrong = runEngine({"--config-file", other.string(), "repository", "connect", "filesystem",
                          "--path=" + repo_.string()},
                         {{"KOPIA_PASSWORD", "yanlış"}});
  EXPECT_EQ(wrong.exitCode, 1);
  EXPECT_THAT(wrong.err, HasSubstr("invalid repository password"));
  // lineCount counts newline characters, so exactly one means a single terminated line on stderr,
  // with no extra lines before or after the message.
  EXPECT_EQ(lineCount(wrong.err), 1u);
  // The refused connect must not create the new connection file at all, not even an empty or
  // partial one.
  EXPECT_FALSE(fs::exists(other));
  auto connected = runEngine({"--config-file", other.string(), "repository", "connect", "filesystem",
                              "--path=" + repo_.string()},
                             {{"KOPIA_PASSWORD", PASSWORD}});
  EXPECT_EQ(connected.exitCode, 0) << connected.err;

  // Disconnect needs no password, since it only removes the connection file.
  EXPECT_EQ(kopia({"repository", "disconnect"}, "").exitCode, 0);
  auto gone = kopia({"repository", "status", "--json"}, "");
  EXPECT_EQ(gone.exitCode, 1);
  EXPECT_THAT(gone.err, HasSubstr("not connected"));
  EXPECT_TRUE(fs::exists(repo_ / "zelvora.repository"));  // the data stays
}

// Runs disconnect and status against paths that are not connection files: a plain document,
// foreign JSON, a link to a real connection file, a folder and a large file. Each call must exit 1
// with one tagged line, and the path must be left exactly as it was.
TEST_F(EngineCli, DisconnectAndStatusRefuseFilesThatAreNotConnections) {
  createRepository();
  fs::path victims = dir_ / "victims";
  fs::create_directories(victims);
  struct Case {
    const char* what;
    // Each victim is built lazily when its case runs, so all victims live in the same folder
    // without depending on one another.
    std::function<fs::path()> make;
  };
  const Case cases[] = {
      {"a document",
       [&] {
         std::ofstream(victims / "tez.docx") << "bitirme tezi, tek kopya";
         return victims / "tez.docx";
       }},
      {"another program's JSON with a storage path",
       [&] {
         std::ofstream(victims / "other.json") << R"({"storage":{"type":"filesystem","config":{"path":"/tmp"}}})";
         return victims / "other.json";
       }},
      {"a symbolic link to a real connection file",
       [&] {
         fs::create_symlink(config_, victims / "link.config");
         return victims / "link.config";
       }},
      {"a folder", [&] {
         fs::create_directories(victims / "klasör");
         return victims / "klasör";
       }},
      {"a large file",
       [&] {
         // The file starts with an engine field but is padded past 100000 bytes, and the test
         // still expects the refusal and an unchanged file.
         std::ofstream(victims / "big.json") << R"({"engine":"zelvora-engine","pad":")" << std::string(100000, 'x')
                                             << R"("})";
         return victims / "big.json";
       }},
  };
  // Captures a victim's bytes for the before/after comparison. symlink_status keeps a link to a
  // folder from counting as a folder, while the ifstream reads through a link to a file, so a
  // change to the link's target would also show up. A folder has no bytes to read, so it yields a
  // fixed marker.
  auto contents = [](const fs::path& p) {
    if (fs::is_directory(fs::symlink_status(p))) return std::string("folder");
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path victim = c.make();
    const std::string before = contents(victim);
    // Both verbs are run against the same victim with disconnect first, so a disconnect that
    // removed or changed the file would also show up when status runs and in the checks after the
    // loop.
    for (const char* verb : {"disconnect", "status"}) {
      auto r = runEngine({"--config-file", victim.string(), "repository", verb});
      EXPECT_EQ(r.exitCode, 1) << verb;
      EXPECT_THAT(r.err, HasSubstr("is not a connection file of this engine")) << verb;
      EXPECT_THAT(r.err, HasSubstr("[NOT_A_CONNECTION]")) << verb;
      EXPECT_EQ(lineCount(r.err), 1u) << r.err;
    }
    // symlink_status makes the link itself count even if its target were gone, so this checks that
    // the victim path was not removed.
    EXPECT_TRUE(fs::exists(fs::symlink_status(victim)));
    EXPECT_EQ(contents(victim), before);
  }
  EXPECT_TRUE(fs::exists(config_));  // the link's target too
  // Once every refusal is done, the real connection file still disconnects normally and is
  // removed, which shows the earlier calls left it valid.
  EXPECT_EQ(kopia({"repository", "disconnect"}, "").exitCode, 0);
  EXPECT_FALSE(fs::exists(config_));
}

// For each kind of damage, the test builds a fresh repository with two snapshots and damages the
// one index or manifest file that only the second snapshot wrote. The first snapshot must still
// list and restore, verify must fail naming the file, and a new backup must still work.
TEST_F(EngineCli, DamagedIndexOrManifestLosesOnlyWhatNeedsIt) {
  // Lists the direct entries of a repository subfolder, or an empty set when the folder does not
  // exist yet, because it may first appear with the second snapshot.
  auto files = [](const fs::path& folder) {
    std::set<fs::path> out;
    if (fs::exists(folder))
      for (auto& e : fs::directory_iterator(folder)) out.insert(e.path());
    return out;
  };
  // Opens the file read-write without truncating it, reads the byte at offset 20 and writes it
  // back with its lowest bit flipped. For example, 0x61 becomes 0x60. Every other byte and the
  // file size stay the same.
  auto flip = [](const fs::path& p) {
    std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
    f.seekg(20);
    char c = 0;
    f.get(c);
    f.seekp(20);
    f.put(static_cast<char>(c ^ 0x01));
  };
  struct Case {
    const char* what;
    const char* folder;  // which file of the second snapshot is damaged
    std::function<void(const fs::path&)> damage;
  };
  // The folder names are the repository subfolders "index" and "snapshots". The grown case extends
  // the file to 300 << 20 = 314572800 bytes, padded with zero bytes.
  const Case cases[] = {
      {"index, flipped byte", "index", flip},
      {"index, truncated", "index", [](const fs::path& p) { fs::resize_file(p, fs::file_size(p) / 2); }},
      {"index, grown past any index's size", "index", [](const fs::path& p) { fs::resize_file(p, 300ull << 20); }},
      {"manifest, flipped byte", "snapshots", flip},
      {"manifest, emptied", "snapshots", [](const fs::path& p) { fs::resize_file(p, 0); }},
  };
  // Two different trees, built with seeds 11 and 12, so the second snapshot has new data of its
  // own and writes its own index and manifest.
  generateTree(source_ / "a", 11);
  generateTree(source_ / "b", 12);
  const auto first = fingerprint(source_ / "a");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from an empty repository and a new connection, so damage from one case
    // cannot reach the next.
    fs::remove_all(repo_);
    fs::remove(config_);
    createRepository();
    const std::string id1 = snapshot(source_ / "a");
    // The folder is listed between the two snapshots, so the set difference below holds exactly
    // the files that the second snapshot wrote.
    auto before = files(repo_ / c.folder);
    snapshot(source_ / "b");
    auto after = files(repo_ / c.folder);
    std::vector<fs::path> added;
    // std::set iterates in sorted order, which set_difference requires. Requiring exactly one
    // added file makes sure the damaged file belongs to the second snapshot alone.
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));
    ASSERT_EQ(added.size(), 1u);
    c.damage(added[0]);

    auto list = kopia({"snapshot", "list", "--json"});
    ASSERT_EQ(list.exitCode, 0) << list.err;
    auto listed = nlohmann::json::parse(list.out);
    ASSERT_GE(listed.size(), 1u);
    EXPECT_EQ(listed[0]["id"], id1);
    // Listing still succeeds, but it reports the damaged file by its path on stderr.
    EXPECT_THAT(list.err, HasSubstr(added[0].string()));
    expectRestoresTo(id1, first);

    auto verified = kopia({"snapshot", "verify"});
    EXPECT_EQ(verified.exitCode, 1);
    EXPECT_THAT(verified.err, HasSubstr(added[0].string()));

    // New backups still work; the lost blobs are stored again.
    const std::string id3 = snapshot(source_ / "b");
    // snapshot() returns an empty id when the output is not JSON, so a non-empty id shows that the
    // backup after the damage went through.
    ASSERT_FALSE(id3.empty());
    expectRestoresTo(id3, fingerprint(source_ / "b"));
  }
}

// Each refused command must exit 1 with one stderr line holding its message, and the secret key
// given on the command line must never be echoed on either stream.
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
  // The "no password" case passes an empty password, so the runner does not set KOPIA_PASSWORD at
  // all.
  const std::vector<Case> cases = {
      {"existing repository", {"repository", "create", "filesystem", "--path=" + repo_.string()}, PASSWORD,
       "already holds a repository"},
      {"folder with other files", {"repository", "create", "filesystem", "--path=" + (dir_ / "busy").string()},
       PASSWORD, "is not empty"},
      {"no password", {"repository", "create", "filesystem", "--path=" + (dir_ / "new").string()}, "",
       "KOPIA_PASSWORD is not set"},
      {"s3 secret key on the command line",
       {"repository", "create", "s3", "--bucket=b", "--access-key=AK", "--secret-access-key=SÜPERGİZLİ"}, PASSWORD,
       "AWS_SECRET_ACCESS_KEY only"},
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
    // Both streams are searched for the secret key in every case, not only in the case that passed
    // it.
    EXPECT_THAT(r.err + r.out, Not(HasSubstr("SÜPERGİZLİ"))) << c.what;
  }
  // The create that was refused for lack of a password must not have made its target folder.
  EXPECT_FALSE(fs::exists(dir_ / "new"));
}

// Backs up a generated tree with a description and a tag, checks the listed record, then restores
// into a folder that already holds an older copy of one file and a file of its own, and finally
// verifies the repository.
TEST_F(EngineCli, RoundTripRestoresEveryFileModeTimeAndLink) {
  createRepository();
  generateTree(source_, 1);
  const auto expected = fingerprint(source_);

  auto created = kopia({"snapshot", "create", source_.string(), "--description=Ocak yedeği", "--tags=musteri:acme",
                        "--json"});
  ASSERT_EQ(created.exitCode, 0) << created.err;
  // Progress on stderr must reach 100.0% for a completed snapshot.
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
  // The listed rootID must equal the object id inside rootEntry; both name the same root tree.
  EXPECT_EQ(item["rootID"], item["rootEntry"]["obj"]);
  EXPECT_EQ(item["rootEntry"]["summ"]["files"], 9);
  EXPECT_EQ(item["rootEntry"]["summ"]["symlinks"], 2);
  // The counts are fixed by generateTree with seed 1: 9 files, 2 symbolic links and 29 folders.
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
  // A carriage return on stderr shows that restore progress rewrites its line in place instead of
  // adding new lines.
  EXPECT_THAT(restored.err, HasSubstr("\r"));
  EXPECT_THAT(restored.err, HasSubstr("(100.0%)"));
  EXPECT_THAT(restored.out, HasSubstr("Restored 9 files"));
  auto got = fingerprint(target);
  // erase returns 1 only if the target's own file was still there. Removing it lets the rest equal
  // the source exactly, including the file that held older content.
  EXPECT_EQ(got.erase("fazladan.txt"), 1u);
  EXPECT_EQ(got, expected);

  auto verified = kopia({"snapshot", "verify"});
  EXPECT_EQ(verified.exitCode, 0) << verified.err;
  EXPECT_THAT(verified.out, HasSubstr("0 error(s)"));
}

// A second snapshot of unchanged data must reuse every file and add less than 8 KiB. After one
// file is changed, one added and one removed, the third snapshot adds only about that much, and
// both the first and third snapshots restore exactly.
TEST_F(EngineCli, UnchangedDataAddsAlmostNothingAndChangesRestoreExactly) {
  createRepository();
  generateTree(source_, 2);
  const auto first = fingerprint(source_);
  const std::string id1 = snapshot(source_);
  std::uint64_t afterFirst = folderBytes(repo_);

  auto again = kopia({"snapshot", "create", source_.string(), "--json"});
  ASSERT_EQ(again.exitCode, 0) << again.err;
  auto stats = nlohmann::json::parse(again.out)["stats"];
  // cachedFiles equal to fileCount means every file was taken from the earlier snapshot without
  // its content being read again.
  EXPECT_EQ(stats["cachedFiles"], stats["fileCount"]);  // nothing was read again
  EXPECT_LT(folderBytes(repo_) - afterFirst, 8u * 1024);  // one manifest, no data

  // Change one file in place (same size), add one, remove one.
  fs::path changed = source_ / "Muhasebe 2024" / "Ocak ayı" / "yedek.bak";
  {
    // Opening with ios::in together with ios::out keeps the existing bytes; with ios::out alone
    // the file would be truncated.
    std::fstream f(changed, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(700 * 1024);
    f << "değişti";
  }
  std::ofstream(source_ / "yeni dosya.txt") << "yeni";
  fs::remove(source_ / "tek bayt");
  const auto second = fingerprint(source_);
  // The baseline is measured after the second snapshot, so the growth checked below belongs to the
  // third snapshot alone.
  std::uint64_t beforeThird = folderBytes(repo_);
  const std::string id3 = snapshot(source_);
  // At most the changed file's chunks, the new file and the trees above them
  // are new: no other file is stored again.
  EXPECT_LT(folderBytes(repo_) - beforeThird, fs::file_size(changed) + 64u * 1024);

  // The newest snapshot must show the changes, and the oldest must still give its original content
  // from the chunks it shares with the others.
  expectRestoresTo(id3, second);
  expectRestoresTo(id1, first);
}

// A restore with a wrong password must fail with one line and must not create the target folder.
// Verify with the same password must also fail.
TEST_F(EngineCli, WrongPasswordRestoreWritesNothing) {
  createRepository();
  generateTree(source_, 3);
  const std::string id = snapshot(source_);
  fs::path target = dir_ / "hedef";
  auto r = kopia({"snapshot", "restore", id, target.string()}, "yanlış parola");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(r.err, HasSubstr("invalid repository password"));
  EXPECT_EQ(lineCount(r.err), 1u);
  // The target folder does not exist afterwards, so nothing at all was written before the password
  // was refused.
  EXPECT_FALSE(fs::exists(target));
  EXPECT_EQ(kopia({"snapshot", "verify"}, "yanlış parola").exitCode, 1);
}

// Damages the single pack of a small snapshot, first by flipping one bit in its middle byte and
// then by cutting the file in half. Verify and restore must fail naming the pack, and any file
// that restore did write must match its source.
TEST_F(EngineCli, DamagedPackFailsVerifyAndRestoreNamingItWithoutWrongBytes) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> damage;
  };
  const Case cases[] = {
      {"one flipped byte",
       [](const fs::path& p) {
         // Flips bit 0x20 of the middle byte; for example, 0x41 becomes 0x61. The file size stays
         // the same.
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
    // Keeps the last regular file found under packs; with the single pack that a small tree makes,
    // that file is the pack.
    for (auto& e : fs::recursive_directory_iterator(repo_ / "packs"))
      if (e.is_regular_file()) pack = e.path();  // a small tree makes exactly one pack
    ASSERT_FALSE(pack.empty());
    c.damage(pack);

    auto verified = kopia({"snapshot", "verify", id});
    EXPECT_EQ(verified.exitCode, 1);
    // Verify and restore must both name the damaged pack by its full path.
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
        // The check covers only entries whose fingerprint starts with 'f'. expected.at throws for
        // a path that has no source counterpart, so an unexpected restored file fails the test as
        // well.
        if (print[0] == 'f') {
          EXPECT_EQ(print, expected.at(path)) << path;
        }
      }
    }
  }
}

// Kills a backup that has new data at three fault points, and once more from outside while it
// waits for the lock. After every kill, only the first snapshot is listed and verify passes.
// Finally the first snapshot restores, and a new snapshot captures the grown tree.
TEST_F(EngineCli, KilledBackupLeavesEarlierSnapshotsAndTheNextRunWorking) {
  createRepository();
  generateTree(source_, 5);
  const auto original = fingerprint(source_);
  const std::string id1 = snapshot(source_);
  // The 2 MiB random file gives each killed backup new data to pack and index, so the fault points
  // are reached.
  writeRandomFile(source_ / "büyük yeni dosya.bin", 2 * 1024 * 1024, 99);
  const auto grown = fingerprint(source_);

  // Each point is passed in ZELVORA_ENGINE_FAULT, and the engine must end by SIGKILL at that
  // point.
  for (const char* point : {"after-pack:1", "before-index", "after-index"}) {
    SCOPED_TRACE(point);
    auto killed = kopia({"snapshot", "create", source_.string()}, PASSWORD, {{"ZELVORA_ENGINE_FAULT", point}});
    EXPECT_EQ(killed.signal, SIGKILL);
    auto list = kopia({"snapshot", "list", "--json"});
    ASSERT_EQ(list.exitCode, 0) << list.err;
    // Exactly one snapshot is listed after each kill, so no snapshot of the killed run appears.
    EXPECT_EQ(nlohmann::json::parse(list.out).size(), 1u);
    EXPECT_EQ(kopia({"snapshot", "verify"}).exitCode, 0);
  }
  // Killed from outside while it waits for the writer's lock.
  {
    // Holding an exclusive flock on the repository's lock file makes the engine block. O_CLOEXEC
    // keeps this descriptor from being inherited by the engine process.
    int lockFd = ::open((repo_ / "lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_EQ(::flock(lockFd, LOCK_EX), 0);
    Running waiting({"--config-file", config_.string(), "snapshot", "create", source_.string()},
                    {{"KOPIA_PASSWORD", PASSWORD}});
    // The kill is sent only after the engine reports that it is waiting, so it lands while the
    // engine is blocked on the lock.
    EXPECT_THAT(waiting.waitForStderr(10), HasSubstr("Waiting"));
    waiting.kill(SIGKILL);
    EXPECT_EQ(waiting.wait().signal, SIGKILL);
    ::close(lockFd);
  }
  expectRestoresTo(id1, original);
  // After all the kills, a normal snapshot still runs and captures the grown tree, including the
  // large file.
  const std::string id2 = snapshot(source_);
  expectRestoresTo(id2, grown);
  auto verified = kopia({"snapshot", "verify"});
  EXPECT_EQ(verified.exitCode, 0) << verified.err;
}

// Kills a restore partway through at "mid-restore:3". Every complete file it left must match its
// source, and a second restore into the same target must finish with the full tree.
TEST_F(EngineCli, KilledRestoreLeavesOnlyWholeFilesAndCanBeRunAgain) {
  createRepository();
  generateTree(source_, 6);
  const auto expected = fingerprint(source_);
  const std::string id = snapshot(source_);
  fs::path target = dir_ / "hedef";
  auto killed = kopia({"snapshot", "restore", id, target.string()}, PASSWORD, {{"ZELVORA_ENGINE_FAULT", "mid-restore:3"}});
  EXPECT_EQ(killed.signal, SIGKILL);
  // Temporaries carry the ".zr-" prefix and are skipped; any other regular file left by the killed
  // run must already be complete.
  for (const auto& [path, print] : fingerprint(target)) {
    if (print[0] == 'f' && path.find(".zr-") == std::string::npos) {
      EXPECT_EQ(print, expected.at(path)) << path;
    }
  }
  auto again = kopia({"snapshot", "restore", id, target.string()});
  ASSERT_EQ(again.exitCode, 0) << again.err;
  auto got = fingerprint(target);
  // Leftover temporaries from the killed run are dropped before comparing; the test allows them to
  // remain after the second restore, and maintenance removes them in a later test.
  std::erase_if(got, [](const auto& kv) { return kv.first.find(".zr-") != std::string::npos; });
  EXPECT_EQ(got, expected);
}

// Starts two backups of different trees on one repository before waiting for either, so they may
// run at the same time. Both must succeed, both snapshots must be listed, and verify must pass.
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

// Checks that the password never appears in any process's arguments, including those of the engine
// and any process it starts, nor in the engine's own environment block or its output.
TEST_F(EngineCli, PasswordIsNeverInAnyProcessArguments) {
  createRepository();
  generateTree(source_, 9);
  // Hold the writer's lock so the engine is caught alive mid-command.
  int lockFd = ::open((repo_ / "lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  // The lock is held so the engine stays alive, blocked, while /proc is read.
  ASSERT_EQ(::flock(lockFd, LOCK_EX), 0);
  Running running({"--config-file", config_.string(), "snapshot", "create", source_.string()},
                  {{"KOPIA_PASSWORD", PASSWORD}});
  // The scan waits until the engine reports that it is waiting, so its process is sure to exist.
  ASSERT_THAT(running.waitForStderr(10), HasSubstr("Waiting"));
  auto readAll = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  std::size_t scanned = 0;
  // Every numeric /proc entry is a process, and its cmdline must not contain the password.
  for (auto& proc : fs::directory_iterator("/proc")) {
    std::string name = proc.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    EXPECT_THAT(readAll(proc.path() / "cmdline"), Not(HasSubstr(PASSWORD))) << "pid " << name;
    ++scanned;
  }
  // More than one process must have been scanned, which shows the scan actually covered processes
  // beyond the test itself.
  EXPECT_GT(scanned, 1u);
  // The engine also scrubs the copy in its own environment block.
  EXPECT_THAT(readAll(fs::path("/proc") / std::to_string(running.pid()) / "environ"), Not(HasSubstr(PASSWORD)));
  ::close(lockFd);
  // Closing the lock descriptor released the lock, so the engine continues and must finish
  // normally.
  auto done = running.wait();
  EXPECT_EQ(done.exitCode, 0) << done.err;
  // Neither output stream of the finished engine may contain the password.
  EXPECT_THAT(done.out + done.err, Not(HasSubstr(PASSWORD)));
}

// Three snapshots of one folder; the first alone holds a large random file.
class Forgetting : public EngineCli {
 protected:
  // Snapshot 1 holds a 3 MiB random file made with seed 77. That file is then removed and a 600
  // KiB file added, and snapshots 2 and 3 are taken of the same content, which expected_ records.
  void SetUp() override {
    EngineCli::SetUp();
    createRepository();
    generateTree(source_, 21);
    unique_ = source_ / "yalnız ilk yedekte.bin";
    writeRandomFile(unique_, 3 * 1024 * 1024, 77);
    ids_.push_back(snapshot(source_));
    fs::remove(unique_);
    writeRandomFile(source_ / "sonra eklenen.bin", 600 * 1024, 78);
    expected_ = fingerprint(source_);
    ids_.push_back(snapshot(source_));
    ids_.push_back(snapshot(source_));
  }

  // Runs full maintenance with --safety=none and returns its parsed JSON report, or an empty
  // object when stdout is not JSON; the exit code is checked separately.
  nlohmann::json maintain(std::map<std::string, std::string> env = {}) {
    auto r = kopia({"maintenance", "run", "--full", "--safety=none", "--json"}, PASSWORD, std::move(env));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    auto j = nlohmann::json::parse(r.out, nullptr, false);
    return j.is_discarded() ? nlohmann::json::object() : j;
  }

  // Counts the snapshots in the JSON list, over all sources.
  std::size_t listed() {
    auto r = kopia({"snapshot", "list", "--json"});
    return nlohmann::json::parse(r.out).size();
  }

  fs::path unique_;
  std::vector<std::string> ids_;
  std::map<std::string, std::string> expected_;
};

// A dry-run delete and a delete naming an unknown id must both leave all three snapshots. A real
// delete of the first snapshot, followed by maintenance, must reclaim at least the 3 MiB only it
// held, while the other snapshots still restore and verify.
TEST_F(Forgetting, DeleteThenMaintenanceReclaimsWhatOnlyTheForgottenSnapshotHeld) {
  auto dry = kopia({"snapshot", "delete", ids_[0], "--dry-run", "--json"});
  ASSERT_EQ(dry.exitCode, 0) << dry.err;
  auto would = nlohmann::json::parse(dry.out);
  ASSERT_EQ(would.size(), 1u);
  EXPECT_EQ(would[0]["id"], ids_[0]);
  // The dry run reports the snapshot it would delete, with deleted set to false.
  EXPECT_EQ(would[0]["deleted"], false);
  EXPECT_EQ(listed(), 3u);
  // An unknown id among known ones deletes nothing.
  EXPECT_EQ(kopia({"snapshot", "delete", ids_[0], "ffffffffffff"}).exitCode, 1);
  EXPECT_EQ(listed(), 3u);

  auto deleted = kopia({"snapshot", "delete", ids_[0], "--json"});
  ASSERT_EQ(deleted.exitCode, 0) << deleted.err;
  EXPECT_EQ(nlohmann::json::parse(deleted.out)[0]["deleted"], true);
  EXPECT_EQ(listed(), 2u);

  const std::uint64_t before = folderBytes(repo_);
  auto report = maintain();
  EXPECT_GE(report["packsRewritten"].get<int>() + report["packsDeleted"].get<int>(), 1);
  // At least 3 MiB must be freed: the random file belonged to snapshot 1 alone, so no chunk of it
  // is kept.
  EXPECT_GE(before - folderBytes(repo_), 3u * 1024 * 1024);
  expectRestoresTo(ids_[1], expected_);
  expectRestoresTo(ids_[2], expected_);
  auto verified = kopia({"snapshot", "verify"});
  EXPECT_EQ(verified.exitCode, 0) << verified.err;
  // Nothing is left to do.
  auto again = maintain();
  // A second maintenance run must find nothing left to delete or rewrite.
  EXPECT_EQ(again["packsDeleted"], 0);
  EXPECT_EQ(again["packsRewritten"], 0);
}

// Expire deletes nothing without a retention policy. With keep-latest 2, the dry run marks only
// the oldest snapshot and deletes nothing; the real run then removes that snapshot and leaves the
// other two.
TEST_F(Forgetting, ExpireKeepsWhatThePolicyKeepsAndDryRunDeletesNothing) {
  auto shown = kopia({"policy", "show", source_.string(), "--json"});
  ASSERT_EQ(shown.exitCode, 0) << shown.err;
  // The shown default retention has keepLatest at 0.
  EXPECT_EQ(nlohmann::json::parse(shown.out)["retention"]["keepLatest"], 0);
  // Without a policy nothing expires.
  auto none = kopia({"snapshot", "expire", "--json"});
  ASSERT_EQ(none.exitCode, 0) << none.err;
  EXPECT_EQ(listed(), 3u);

  auto set = kopia({"policy", "set", source_.string(), "--keep-latest=2", "--keep-daily=1"});
  ASSERT_EQ(set.exitCode, 0) << set.err;
  // A negative keep count is refused with exit 1.
  EXPECT_EQ(kopia({"policy", "set", "--global", "--keep-latest=-1"}).exitCode, 1);
  auto dry = kopia({"snapshot", "expire", source_.string(), "--dry-run", "--json"});
  ASSERT_EQ(dry.exitCode, 0) << dry.err;
  std::map<std::string, bool> expires;
  for (const auto& r : nlohmann::json::parse(dry.out)) {
    // A snapshot will expire when its keepReasons list is empty.
    expires[r["id"]] = r["keepReasons"].empty();
    EXPECT_EQ(r["deleted"], false);
  }
  EXPECT_EQ(expires, (std::map<std::string, bool>{{ids_[0], true}, {ids_[1], false}, {ids_[2], false}}));
  EXPECT_EQ(listed(), 3u);

  auto real = kopia({"snapshot", "expire", source_.string()});
  ASSERT_EQ(real.exitCode, 0) << real.err;
  EXPECT_THAT(real.out, HasSubstr(ids_[0]));
  auto list = nlohmann::json::parse(kopia({"snapshot", "list", "--json"}).out);
  ASSERT_EQ(list.size(), 2u);
  // The two remaining snapshots are listed in the order they were created.
  EXPECT_EQ(list[0]["id"], ids_[1]);
  EXPECT_EQ(list[1]["id"], ids_[2]);
}

// Kills full maintenance at each of seven fault points, each time on the same copied repository
// state. The remaining snapshots must still restore, two later maintenance runs must finish the
// work and reclaim the 3 MiB, and verify must pass.
TEST_F(Forgetting, MaintenanceKilledAtAnyStepLosesNoSnapshotAndTheNextRunFinishes) {
  const char* points[] = {"maintenance-after-copy", "after-pack",  "before-index", "maintenance-after-mark",
                          "maintenance-after-index", "maintenance-after-old-index", "maintenance-mid-delete"};
  ASSERT_EQ(kopia({"snapshot", "delete", ids_[0]}).exitCode, 0);
  const std::uint64_t before = folderBytes(repo_);
  // The repository is copied for each point, so every kill meets the same state.
  fs::path pristine = dir_ / "pristine";
  // The pristine copy is taken after the delete, so every kill meets the same repository state
  // with one snapshot already forgotten.
  fs::copy(repo_, pristine, fs::copy_options::recursive);
  for (const char* point : points) {
    SCOPED_TRACE(point);
    fs::remove_all(repo_);
    fs::copy(pristine, repo_, fs::copy_options::recursive);
    auto killed = kopia({"maintenance", "run", "--full", "--safety=none"}, PASSWORD, {{"ZELVORA_ENGINE_FAULT", point}});
    EXPECT_EQ(killed.signal, SIGKILL) << killed.out << killed.err;
    expectRestoresTo(ids_[1], expected_);
    expectRestoresTo(ids_[2], expected_);
    // The first run completes what the killed run left; the second must then find nothing to
    // delete or rewrite.
    maintain();
    auto last = maintain();
    EXPECT_EQ(last["packsDeleted"], 0);
    EXPECT_EQ(last["packsRewritten"], 0);
    // before was measured on the pristine state, so this checks the reclaimed space after the work
    // that followed the kill.
    EXPECT_GE(before - folderBytes(repo_), 3u * 1024 * 1024);
    expectRestoresTo(ids_[2], expected_);
    EXPECT_EQ(kopia({"snapshot", "verify"}).exitCode, 0);
  }
}

// Only snapshot 3 remains. Maintenance and a backup with a new 2 MiB file are started together,
// and both must succeed. After one more maintenance run, the new snapshot and snapshot 3 must
// still restore exactly.
TEST_F(Forgetting, BackupStartedBesideMaintenanceLosesNothing) {
  ASSERT_EQ(kopia({"snapshot", "delete", ids_[0], ids_[1]}).exitCode, 0);
  writeRandomFile(source_ / "yeni gün.bin", 2 * 1024 * 1024, 79);
  const auto now = fingerprint(source_);
  Running maintenance({"--config-file", config_.string(), "maintenance", "run", "--full", "--safety=none"},
                      {{"KOPIA_PASSWORD", PASSWORD}});
  Running backup({"--config-file", config_.string(), "snapshot", "create", source_.string(), "--json"},
                 {{"KOPIA_PASSWORD", PASSWORD}});
  auto m = maintenance.wait();
  auto b = backup.wait();
  ASSERT_EQ(m.exitCode, 0) << m.err;
  ASSERT_EQ(b.exitCode, 0) << b.err;
  const std::string id = nlohmann::json::parse(b.out)["id"];
  // This maintenance runs after both processes have finished, and must not remove the data of the
  // snapshot just made.
  maintain();  // and once more after it
  expectRestoresTo(id, now);
  expectRestoresTo(ids_[2], expected_);
}

// For each case, kills a restore while a temporary exists in the target. The next maintenance must
// report removing at least one temporary and leave none behind, while keeping a user file with the
// same prefix.
TEST_F(Forgetting, KilledRestoreTemporariesAreGoneAfterTheNextMaintenance) {
  const fs::path target = dir_ / "hedef";
  struct Case {
    const char* what;
    std::string source;
    fs::path destination;
    std::vector<std::string> flags;
    const char* killAt;
  };
  // Each killAt value is a "restore-temp:N" fault point. The third case restores a folder onto a
  // path held by a file, using --on-conflict=rename.
  const Case cases[] = {
      {"the whole snapshot", ids_[2], target, {}, "restore-temp:2"},
      {"one file as a named file", ids_[2] + "/sonra eklenen.bin", target / "kopya.bin", {}, "restore-temp:1"},
      // A file holds the folder's place: the folder is kept beside it under a new name.
      {"a folder kept beside a file", ids_[2] + "/Muhasebe 2024", target / "Muhasebe 2024", {"--on-conflict=rename"},
       "restore-temp:2"},
  };
  // Counts ".zr-" entries under the whole target, skipping the user's own file that has the same
  // prefix.
  auto temporaries = [&] {
    std::size_t n = 0;
    for (auto& e : fs::recursive_directory_iterator(target))
      if (e.path().filename().string().starts_with(".zr-") && e.path().filename() != ".zr-kendi dosyam") ++n;
    return n;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(target);
    fs::create_directories(target);
    // This file only looks like a temporary, so maintenance must recognise temporaries by more
    // than the name prefix.
    std::ofstream(target / ".zr-kendi dosyam") << "not the engine's";
    std::ofstream(target / "Muhasebe 2024") << "a file where the folder goes";
    std::vector<std::string> args = {"snapshot", "restore", c.source, c.destination.string()};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    auto killed = kopia(args, PASSWORD, {{"ZELVORA_ENGINE_FAULT", c.killAt}});
    ASSERT_EQ(killed.signal, SIGKILL);
    // At least one temporary must exist before maintenance, or the cleanup check below would prove
    // nothing.
    ASSERT_GE(temporaries(), 1u);
    auto report = maintain();
    EXPECT_GE(report["restoreTemporariesRemoved"].get<int>(), 1);
    EXPECT_EQ(temporaries(), 0u);
    EXPECT_TRUE(fs::exists(target / ".zr-kendi dosyam"));
    // The connection file's folder must hold no entry with ".restore-" in its name after
    // maintenance.
    for (auto& e : fs::directory_iterator(config_.parent_path()))
      EXPECT_THAT(e.path().filename().string(), Not(HasSubstr(".restore-")));
  }
}

}  // namespace
}  // namespace zelvora::engine::testing
