// The contract every Storage back end keeps, run against each of them.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <filesystem>
#include <future>
#include <thread>

#include "engine/common/random.h"
#include "engine/storage/folder_storage.h"
#include "engine/storage/memory_storage.h"

namespace zelvora::engine {
namespace {
namespace fs = std::filesystem;

struct StorageMaker {
  const char* name;
  std::function<std::unique_ptr<Storage>(const fs::path&)> make;
};

class StorageSuite : public ::testing::TestWithParam<StorageMaker> {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("zelvora-storage-" + randomHex(6));
    storage_ = GetParam().make(dir_ / "repo");
  }
  void TearDown() override {
    storage_.reset();
    fs::remove_all(dir_);
  }
  fs::path dir_;
  std::unique_ptr<Storage> storage_;
};

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

TEST_P(StorageSuite, PutGetListRemove) {
  EXPECT_TRUE(*storage_->isEmpty());
  ASSERT_TRUE(storage_->put("index/b", bytesOf("second")));
  ASSERT_TRUE(storage_->put("index/a", bytesOf("first")));
  ASSERT_TRUE(storage_->put("packs/00/p", bytesOf("0123456789")));
  EXPECT_FALSE(*storage_->isEmpty());
  EXPECT_EQ(*storage_->get("index/a"), bytesOf("first"));
  EXPECT_EQ(*storage_->size("packs/00/p"), 10u);
  EXPECT_EQ(*storage_->getRange("packs/00/p", 3, 4), bytesOf("3456"));
  EXPECT_EQ(*storage_->list("index"), (std::vector<std::string>{"index/a", "index/b"}));
  EXPECT_TRUE(storage_->list("snapshots")->empty());
  EXPECT_TRUE(*storage_->exists("index/a"));
  ASSERT_TRUE(storage_->remove("index/a"));
  EXPECT_FALSE(*storage_->exists("index/a"));
}

TEST_P(StorageSuite, PutReplacesWholeObject) {
  ASSERT_TRUE(storage_->put("snapshots/s", bytesOf("a long first version")));
  ASSERT_TRUE(storage_->getRange("snapshots/s", 0, 4));  // warm any read cache
  ASSERT_TRUE(storage_->put("snapshots/s", bytesOf("v2")));
  EXPECT_EQ(*storage_->get("snapshots/s"), bytesOf("v2"));
}

TEST_P(StorageSuite, MissingAndShortObjectsFailWithTheirCodes) {
  EXPECT_EQ(storage_->get("index/none").error().code, NOT_FOUND);
  EXPECT_EQ(storage_->getRange("index/none", 0, 1).error().code, NOT_FOUND);
  EXPECT_EQ(storage_->remove("index/none").error().code, NOT_FOUND);
  ASSERT_TRUE(storage_->put("packs/00/p", bytesOf("0123")));
  auto beyond = storage_->getRange("packs/00/p", 2, 5);
  ASSERT_FALSE(beyond);
  EXPECT_EQ(beyond.error().code, CORRUPT);
  EXPECT_NE(beyond.error().message.find("truncated"), std::string::npos);
  EXPECT_NE(beyond.error().message.find(storage_->describe("packs/00/p")), std::string::npos);
}

TEST_P(StorageSuite, SecondWriterWaitsForTheLock) {
  auto first = storage_->lockExclusive({});
  ASSERT_TRUE(first);
  std::promise<void> waiting;
  std::atomic<bool> acquired{false};
  std::thread second([&] {
    auto lock = storage_->lockExclusive([&] { waiting.set_value(); });
    ASSERT_TRUE(lock);
    acquired = true;
  });
  waiting.get_future().wait();  // the second writer found the lock taken
  EXPECT_FALSE(acquired);
  first->reset();
  second.join();
  EXPECT_TRUE(acquired);
}

INSTANTIATE_TEST_SUITE_P(
    Backends, StorageSuite,
    ::testing::Values(StorageMaker{"folder", [](const fs::path& p) -> std::unique_ptr<Storage> {
                                     auto s = std::make_unique<FolderStorage>(p);
                                     (void)s->ensureRoot();
                                     return s;
                                   }},
                      StorageMaker{"memory", [](const fs::path&) -> std::unique_ptr<Storage> {
                                     return std::make_unique<MemoryStorage>();
                                   }}),
    [](const auto& param) { return std::string(param.param.name); });

// Folder specifics: a writer killed mid-put leaves only an invisible
// temporary, which the next writer removes.
TEST(FolderStorage, LeftoverTemporariesAreInvisibleAndRemoved) {
  fs::path root = fs::temp_directory_path() / ("zelvora-storage-" + randomHex(6));
  FolderStorage storage(root);
  ASSERT_TRUE(storage.put("index/a", Bytes{1, 2, 3}));
  { std::ofstream(root / "index" / ".tmp-deadbeef") << "half a pack"; }
  EXPECT_EQ(*storage.list("index"), std::vector<std::string>{"index/a"});
  ASSERT_TRUE(storage.removeLeftovers());
  EXPECT_FALSE(fs::exists(root / "index" / ".tmp-deadbeef"));
  EXPECT_TRUE(fs::exists(root / "index" / "a"));
  fs::remove_all(root);
}

}  // namespace
}  // namespace zelvora::engine
