// The repository on the memory store: keys, wrong passwords and damaged
// blobs, without processes or folders.
#include <gtest/gtest.h>

#include "engine/common/random.h"
#include "engine/repo/blob_writer.h"
#include "engine/repo/repository.h"
#include "engine/storage/memory_storage.h"

namespace zelvora::engine {
namespace {

// Small Argon2id limits: the tests check the wrapping, not its cost.
KdfParams quickKdf() { return KdfParams{1, 8 * 1024, {}}; }

crypto::SecretBytes password(std::string_view text) { return crypto::SecretBytes::fromText(text); }

TEST(Repository, CreateRefusesAnOccupiedStorage) {
  MemoryStorage storage;
  ASSERT_TRUE(Repository::create(storage, password("doğru parola"), quickKdf()));
  EXPECT_EQ(Repository::create(storage, password("x"), quickKdf()).error().code, REPO_EXISTS);
  MemoryStorage occupied;
  ASSERT_TRUE(occupied.put("notes.txt", Bytes{1}));
  EXPECT_EQ(Repository::create(occupied, password("x"), quickKdf()).error().code, USAGE);
}

TEST(Repository, WrongPasswordOpensNothingAndWritesNothing) {
  MemoryStorage storage;
  ASSERT_TRUE(Repository::create(storage, password("doğru parola"), quickKdf()));
  auto before = storage.get(FORMAT_FILE);
  auto wrong = Repository::open(storage, password("yanlış parola"));
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().code, WRONG_PASSWORD);
  EXPECT_EQ(*storage.get(FORMAT_FILE), *before);
  EXPECT_TRUE(storage.list("index")->empty());
  EXPECT_TRUE(Repository::open(storage, password("doğru parola")));
}

TEST(Repository, TamperedKdfLimitsDoNotOpenTheKey) {
  MemoryStorage storage;
  ASSERT_TRUE(Repository::create(storage, password("p"), quickKdf()));
  auto text = *storage.get(FORMAT_FILE);
  std::string json(text.begin(), text.end());
  auto at = json.find("\"opsLimit\": 1");
  ASSERT_NE(at, std::string::npos);
  json.replace(at, 13, "\"opsLimit\": 2");
  storage.overwriteRaw(FORMAT_FILE, Bytes(json.begin(), json.end()));
  EXPECT_EQ(Repository::open(storage, password("p")).error().code, WRONG_PASSWORD);
}

class StoredBlobs : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Repository::create(storage_, password("p"), quickKdf()));
    repo_ = std::move(*Repository::open(storage_, password("p")));
    BlobWriter writer(*repo_);
    for (int i = 0; i < 3; ++i) {
      std::string text = "blob number " + std::to_string(i) + std::string(1000, 'x');
      Bytes data(text.begin(), text.end());
      ids_.push_back(repo_->contentId(data));
      ASSERT_TRUE(*writer.store(ids_.back(), BlobType::Data, data));
      EXPECT_FALSE(*writer.store(ids_.back(), BlobType::Data, data));  // stored once
    }
    ASSERT_TRUE(writer.finish());
  }
  MemoryStorage storage_;
  std::unique_ptr<Repository> repo_;
  std::vector<ContentId> ids_;
};

TEST_F(StoredBlobs, ReopenedRepositoryReadsEveryBlobBack) {
  auto reopened = Repository::open(storage_, password("p"));
  ASSERT_TRUE(reopened);
  for (const auto& id : ids_) {
    auto data = (*reopened)->readBlob(id);
    ASSERT_TRUE(data);
    EXPECT_EQ((*reopened)->contentId(*data), id);
  }
  // Ids are keyed: another repository gives the same content another id.
  MemoryStorage other;
  ASSERT_TRUE(Repository::create(other, password("p"), quickKdf()));
  auto otherRepo = Repository::open(other, password("p"));
  EXPECT_NE((*otherRepo)->contentId(*(*reopened)->readBlob(ids_[0])), ids_[0]);
}

TEST_F(StoredBlobs, DamagedPackFailsNamingItAndNeverReturnsWrongBytes) {
  auto where = repo_->index().find(ids_[1]);
  ASSERT_TRUE(where);
  Bytes pack = *storage_.get(where->pack);
  struct Case {
    const char* what;
    std::function<Bytes(Bytes)> damage;
    const char* message;
  };
  const Case cases[] = {
      {"flipped byte", [&](Bytes b) { b[where->offset + 20] ^= 0x40; return b; }, "failed authentication"},
      {"truncated", [&](Bytes b) { b.resize(where->offset + 5); return b; }, "truncated"},
  };
  for (const Case& c : cases) {
    storage_.overwriteRaw(where->pack, c.damage(pack));
    auto result = repo_->readBlob(ids_[1]);
    ASSERT_FALSE(result) << c.what;
    EXPECT_EQ(result.error().code, CORRUPT);
    EXPECT_NE(result.error().message.find(storage_.describe(where->pack)), std::string::npos) << c.what;
    EXPECT_NE(result.error().message.find(c.message), std::string::npos) << result.error().message;
  }
  storage_.overwriteRaw(where->pack, pack);
  EXPECT_TRUE(repo_->readBlob(ids_[1]));
}

}  // namespace
}  // namespace zelvora::engine
