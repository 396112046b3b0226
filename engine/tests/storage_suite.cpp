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
#include "engine/storage/s3_storage.h"
#include "engine/tests/s3_server.h"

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
  ASSERT_TRUE(storage_->put("packs/01/q", bytesOf("xyz")));
  auto objects = storage_->listObjects("packs");
  ASSERT_TRUE(objects);
  ASSERT_EQ(objects->size(), 2u);
  EXPECT_EQ((*objects)[0].name, "packs/00/p");
  EXPECT_EQ((*objects)[0].size, 10u);
  EXPECT_EQ((*objects)[1].name, "packs/01/q");
  EXPECT_EQ((*objects)[1].size, 3u);
  EXPECT_TRUE(storage_->listObjects("snapshots")->empty());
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

TEST_P(StorageSuite, WrittenPiecesAppearOnlyOnCommit) {
  {
    auto dropped = storage_->openWriter("packs/ab/dropped");
    ASSERT_TRUE(dropped);
    ASSERT_TRUE((*dropped)->append(bytesOf("never committed")));
  }
  auto writer = storage_->openWriter("packs/ab/p");
  ASSERT_TRUE(writer);
  ASSERT_TRUE((*writer)->append(bytesOf("first half, ")));
  ASSERT_TRUE((*writer)->append(bytesOf("second half")));
  EXPECT_EQ((*writer)->size(), 23u);
  EXPECT_FALSE(*storage_->exists("packs/ab/p"));
  ASSERT_TRUE((*writer)->commit());
  EXPECT_EQ(*storage_->get("packs/ab/p"), bytesOf("first half, second half"));
  EXPECT_FALSE(*storage_->exists("packs/ab/dropped"));
  EXPECT_EQ(*storage_->list("packs"), std::vector<std::string>{"packs/ab"});
  EXPECT_EQ(*storage_->list("packs/ab"), std::vector<std::string>{"packs/ab/p"});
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

// No name reaches outside the storage's folder or prefix, whoever passes it.
TEST_P(StorageSuite, NamesThatCouldLeaveTheStorageAreRefused) {
  ASSERT_TRUE(storage_->put("index/a", bytesOf("inside")));
  for (const std::string name : {"../outside", "packs/../../outside", "/tmp/outside", "index//a", "index/./a",
                                 "index/a/", "", "index\\a", "snapshots/\n"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(storage_->put(name, bytesOf("x")).error().code, FOREIGN_OBJECT);
    EXPECT_EQ(storage_->openWriter(name).error().code, FOREIGN_OBJECT);
    EXPECT_EQ(storage_->get(name).error().code, FOREIGN_OBJECT);
    EXPECT_EQ(storage_->getRange(name, 0, 1).error().code, FOREIGN_OBJECT);
    EXPECT_EQ(storage_->size(name).error().code, FOREIGN_OBJECT);
    EXPECT_EQ(storage_->exists(name).error().code, FOREIGN_OBJECT);
    EXPECT_EQ(storage_->remove(name).error().code, FOREIGN_OBJECT);
  }
  EXPECT_EQ(storage_->list("index/..").error().code, FOREIGN_OBJECT);
  EXPECT_FALSE(fs::exists(dir_ / "outside"));
  EXPECT_EQ(*storage_->get("index/a"), bytesOf("inside"));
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
                                   }},
                      // The loopback S3 server, each test under a prefix of its own.
                      StorageMaker{"s3", [](const fs::path&) -> std::unique_ptr<Storage> {
                                     auto* server = testing::S3TestServer::get();
                                     if (server == nullptr) return std::make_unique<MemoryStorage>();
                                     return std::make_unique<S3Storage>(server->location("suite-" + randomHex(6) + "/"),
                                                                        testing::S3TestServer::secret());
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
