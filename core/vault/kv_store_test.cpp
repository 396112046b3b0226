#include "core/vault/kv_store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "core/kopia/testing/test_support.h"
#include "core/vault/app_data.h"

namespace zelvora::vault {
namespace {

using kopia::testing::readFile;
using kopia::testing::ScopedEnv;
using kopia::testing::TempDir;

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
  for (const std::string& name : std::vector<std::string>{"", ".", "..", "../zelvora.json", "a/b.json", "a\\b.json", std::string("a\0b", 3)}) {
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
  // The child rewrites a large value in a loop; it is killed while writing.
  // Whatever instant the kill lands on, the file parses and holds one whole
  // value written by the child.
  const std::string path = file("killed.json");
  for (int round = 0; round < 2; ++round) {
    std::filesystem::remove(path);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      auto store = openStore("killed.json");
      for (int i = 0;; ++i) {
        if (!store || !(*store)->set("v", nlohmann::json{{"i", i}, {"pad", std::string(64 * 1024, 'a' + (i % 26))}})) {
          ::_exit(3);
        }
      }
    }
    // Wait until the child has replaced the file a few times, then kill it.
    int seen = -1;
    while (seen < 2) {
      int early = 0;
      ASSERT_EQ(::waitpid(child, &early, WNOHANG), 0) << "the writer stopped on its own";
      const auto text = readFile(path);
      const auto parsed = nlohmann::json::parse(text, nullptr, false);
      if (!text.empty()) {
        ASSERT_FALSE(parsed.is_discarded()) << "half-written file seen while the writer ran";
        seen = parsed["v"]["i"].get<int>();
      }
    }
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));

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
