#include "core/vault/kv_store.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "base/testing/read_file.h"
#include "base/testing/scoped_env.h"
#include "base/testing/temp_dir.h"
#include "core/kopia/testing/test_support.h"
#include "core/vault/app_data.h"

namespace zelvora::vault {
namespace {

using base::testing::readFile;
using base::testing::ScopedEnv;
using base::testing::TempDir;

class KvStoreTest : public ::testing::Test {
 protected:
  TempDir dir_;
  ScopedEnv appData_{APP_DATA_DIR_ENV, dir_.str("data")};
  std::string file(const std::string& name) const { return joinPath({dir_.str("data"), name}); }
};

TEST_F(KvStoreTest, WritesReachTheFileBeforeTheyReturn) {
  {
    auto store = *openStore("zelvora.json");
    ASSERT_TRUE(store->set("repoConfigFile.acc_1", "/p/acc_1.config"));
    ASSERT_TRUE(store->set("n", 42));
    ASSERT_TRUE(store->set("gone", true));
    ASSERT_TRUE(store->remove("gone"));
    ASSERT_TRUE(store->remove("never-there"));
    // Another opener in the process shares the same content.
    EXPECT_EQ((*openStore("zelvora.json")).get(), store.get());
    const auto onDisk = nlohmann::json::parse(readFile(file("zelvora.json")));
    EXPECT_EQ(onDisk, (nlohmann::json{{"repoConfigFile.acc_1", "/p/acc_1.config"}, {"n", 42}}));
  }
  auto reopened = *openStore("zelvora.json");  // read again from disk
  EXPECT_EQ(reopened->get("n"), 42);
  EXPECT_FALSE(reopened->has("gone"));
  EXPECT_EQ(reopened->keys().size(), 2U);
  EXPECT_FALSE(reopened->get("absent"));
}

TEST_F(KvStoreTest, CorruptFileReadsAsEmptyAndIsReplacedByTheNextWrite) {
  for (const std::string corrupt : {"", "{\"a\": ", "[1,2]", "null", "\"text\"", "\xff\xfe"}) {
    SCOPED_TRACE(corrupt);
    std::filesystem::create_directories(dir_.str("data"));
    std::ofstream(file("corrupt.json"), std::ios::trunc) << corrupt;
    auto store = *openStore("corrupt.json");
    EXPECT_TRUE(store->keys().empty());
    ASSERT_TRUE(store->set("k", "v"));
    EXPECT_EQ(nlohmann::json::parse(readFile(file("corrupt.json"))), (nlohmann::json{{"k", "v"}}));
  }
}

TEST_F(KvStoreTest, RefusesNamesThatAreNotPlainFileNames) {
  for (const std::string& name : std::vector<std::string>{"", ".", "..", "../zelvora.json", "a/b.json", "a\\b.json",
                                                          std::string("a\0b", 3), ".hidden", ".tmp-0123abcd"}) {
    auto store = openStore(name);
    ASSERT_FALSE(store) << name;
    EXPECT_EQ(store.error().code, STORE_INVALID_NAME);
  }
}

TEST_F(KvStoreTest, FailedWriteChangesNeitherFileNorContent) {
  std::filesystem::create_directories(dir_.str("data"));
  std::ofstream(dir_.str("blocker")) << "a file where a folder should be";
  ScopedEnv unwritable(APP_DATA_DIR_ENV, dir_.str("blocker") + "/data");
  auto opened = openStore("zelvora.json");
  ASSERT_TRUE(opened) << opened.error().message;
  auto store = *opened;
  auto failed = store->set("k", "v");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, STORE_IO_ERROR);
  EXPECT_FALSE(store->has("k"));

  auto invalid = store->set("k", std::string("\xc3", 1));  // not UTF-8
  ASSERT_FALSE(invalid);
  EXPECT_EQ(invalid.error().code, VAULT_INVALID_ARG);
}

TEST_F(KvStoreTest, WriterKilledMidWriteNeverLeavesAHalfWrittenFile) {
  // The child rewrites a large value in a loop and reports each finished write
  // on a pipe; it is killed while writing. Whatever instant the kill lands on,
  // the file parses and holds one whole value written by the child.
  const std::string path = file("killed.json");
  for (int round = 0; round < 2; ++round) {
    std::filesystem::remove(path);
    int written[2];
    ASSERT_EQ(::pipe(written), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(written[0]);
      // Never blocks on a full pipe: the writes go on while nobody reads.
      ::fcntl(written[1], F_SETFL, O_NONBLOCK);
      auto store = openStore("killed.json");
      for (int i = 0;; ++i) {
        if (!store || !(*store)->set("v", nlohmann::json{{"i", i}, {"pad", std::string(64 * 1024, 'a' + (i % 26))}})) {
          ::_exit(3);
        }
        const char done = 1;
        [[maybe_unused]] const auto n = ::write(written[1], &done, 1);
      }
    }
    ::close(written[1]);
    // After each reported write the file is whole; kill after a few of them.
    int seen = -1;
    for (int reports = 0; reports < 3; ++reports) {
      pollfd ready{written[0], POLLIN, 0};
      ASSERT_EQ(::poll(&ready, 1, 60'000), 1) << "the writer reported no write for a minute";
      char drained[64];
      ASSERT_GT(::read(written[0], drained, sizeof drained), 0) << "the writer stopped on its own";
      const auto parsed = nlohmann::json::parse(readFile(path), nullptr, false);
      ASSERT_FALSE(parsed.is_discarded()) << "half-written file seen while the writer ran";
      seen = parsed["v"]["i"].get<int>();
    }
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    ::close(written[0]);

    const auto parsed = nlohmann::json::parse(readFile(path), nullptr, false);
    ASSERT_FALSE(parsed.is_discarded());
    const auto& v = parsed["v"];
    const int i = v["i"].get<int>();
    EXPECT_GE(i, seen);
    EXPECT_EQ(v["pad"].get<std::string>(), std::string(64 * 1024, 'a' + (i % 26)));
  }
}

}  // namespace
}  // namespace zelvora::vault
