// The repository on the memory store: keys, wrong passwords and damaged
// blobs, without processes or folders.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/common/random.h"
#include "engine/ops/maintenance.h"
#include "engine/repo/blob_writer.h"
#include "engine/repo/repository.h"
#include "engine/storage/memory_storage.h"

namespace zelvora::engine {
namespace {

// Small Argon2id limits: the tests check the wrapping, not its cost.
KdfParams quickKdf() { return KdfParams{1, 8 * 1024, {}}; }

base::SecretBytes password(std::string_view text) { return base::SecretBytes::fromText(text); }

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

TEST(Repository, KdfLimitsBeyondTheBoundsFailBeforeAnyDerivation) {
  MemoryStorage storage;
  ASSERT_TRUE(Repository::create(storage, password("p"), quickKdf()));
  auto text = *storage.get(FORMAT_FILE);
  const std::string original(text.begin(), text.end());
  struct Case {
    const char* what;
    const char* from;
    const char* to;
  };
  const Case cases[] = {
      {"4 GiB of memory", "\"memLimit\": 8192", "\"memLimit\": 4294967296"},
      {"2^32-1 passes", "\"opsLimit\": 1", "\"opsLimit\": 4294967295"},
      {"2^64-1 passes", "\"opsLimit\": 1", "\"opsLimit\": 18446744073709551615"},
      {"below the minimum memory", "\"memLimit\": 8192", "\"memLimit\": 1024"},
  };
  for (const auto& c : cases) {
    std::string json = original;
    auto at = json.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.what;
    json.replace(at, std::string(c.from).size(), c.to);
    storage.overwriteRaw(FORMAT_FILE, Bytes(json.begin(), json.end()));
    auto opened = Repository::open(storage, password("p"));
    ASSERT_FALSE(opened) << c.what;
    EXPECT_EQ(opened.error().code, CORRUPT) << c.what;
    EXPECT_NE(opened.error().message.find("outside what this engine accepts"), std::string::npos)
        << opened.error().message;
  }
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

// Two-phase deletion on the memory store, with the clock in the test's hands.
class Maintained : public ::testing::Test {
 protected:
  static constexpr std::int64_t HOUR = 3'600'000'000'000;

  void SetUp() override {
    ASSERT_TRUE(Repository::create(storage_, password("p"), quickKdf()));
    repo_ = std::move(*Repository::open(storage_, password("p")));
  }

  // A snapshot whose root tree names one data blob; returns the manifest.
  SnapshotManifest snapshotOf(const Bytes& content) {
    BlobWriter writer(*repo_);
    ContentId data = repo_->contentId(content);
    EXPECT_TRUE(writer.store(data, BlobType::Data, content));
    Tree tree;
    TreeEntry file{"defter.csv", EntryType::File, 0644, 0, content.size(), 0, 0, {data}, {}, {}};
    tree.entries = {file};
    Bytes encoded = encodeTree(tree);
    ContentId root = repo_->contentId(encoded);
    EXPECT_TRUE(writer.store(root, BlobType::Tree, encoded));
    EXPECT_TRUE(writer.finish());
    SnapshotManifest m;
    m.id = randomHex(16);
    m.host = "ofis";
    m.userName = "muhasebe";
    m.path = "/srv";
    m.startTime = m.endTime = rfc3339(nowNs());
    m.root = root;
    EXPECT_TRUE(repo_->writeSnapshot(m));
    return m;
  }

  MaintenanceReport maintain(std::int64_t now, std::int64_t grace = HOUR) {
    MaintenanceOptions options;
    options.full = true;
    options.nowNs = now;
    options.graceNs = grace;
    auto report = runMaintenance(*repo_, options);
    EXPECT_TRUE(report) << report.error().message;
    return report ? *report : MaintenanceReport{};
  }

  bool restores(const SnapshotManifest& m) {
    if (auto r = repo_->loadIndex(); !r) return false;
    auto tree = repo_->readTree(m.root);
    return tree && repo_->readBlob(tree->entries[0].content[0]).has_value();
  }

  MemoryStorage storage_;
  std::unique_ptr<Repository> repo_;
};

TEST_F(Maintained, UnusedPacksGoOnlyAfterTheGracePeriodAndNewBackupsStoreTheirBlobsAnew) {
  Bytes content = randomBytes(200 * 1024);
  SnapshotManifest old = snapshotOf(content);
  const std::int64_t t0 = nowNs();
  ASSERT_TRUE(repo_->deleteSnapshot(old.id));
  auto marked = maintain(t0);
  EXPECT_EQ(marked.packsMarked, 1u);
  EXPECT_EQ(marked.packsDeleted, 0u);
  EXPECT_EQ(marked.packsPending, 1u);
  // A backup made now does not lean on the marked pack: it stores the same
  // content again, so the deletion cannot take it from under it.
  ASSERT_TRUE(repo_->loadIndex());
  SnapshotManifest fresh = snapshotOf(content);
  EXPECT_EQ(maintain(t0 + HOUR / 2).packsDeleted, 0u);  // still within the grace period
  auto swept = maintain(t0 + 2 * HOUR);
  EXPECT_EQ(swept.packsDeleted, 1u);
  EXPECT_EQ(swept.packsKept, 0u);
  EXPECT_TRUE(restores(fresh));
  EXPECT_EQ(storage_.list("maintenance")->size(), 0u);
  EXPECT_EQ(storage_.list("index")->size(), 1u);  // merged
}

TEST_F(Maintained, AMarkedPackThatASnapshotCameToNeedIsKept) {
  // A writer that never saw the mark (an older engine, another machine
  // without the lock) may still refer to a marked pack's blobs: the second
  // phase checks the manifests again and keeps such a pack.
  Bytes content = randomBytes(200 * 1024);
  SnapshotManifest old = snapshotOf(content);
  const std::int64_t t0 = nowNs();
  ASSERT_TRUE(repo_->deleteSnapshot(old.id));
  EXPECT_EQ(maintain(t0).packsMarked, 1u);
  ASSERT_TRUE(repo_->writeSnapshot(old));  // written by that unaware writer
  auto swept = maintain(t0 + 2 * HOUR);
  EXPECT_EQ(swept.packsDeleted, 0u);
  EXPECT_EQ(swept.packsKept, 1u);
  EXPECT_TRUE(restores(old));
}

TEST_F(Maintained, DamagedManifestStopsMaintenanceBeforeItDeletesAnything) {
  Bytes content = randomBytes(200 * 1024);
  SnapshotManifest kept = snapshotOf(content);
  SnapshotManifest gone = snapshotOf(randomBytes(200 * 1024));
  ASSERT_TRUE(repo_->deleteSnapshot(gone.id));
  storage_.overwriteRaw("snapshots/" + kept.id, Bytes{1, 2, 3});
  MaintenanceOptions options;
  options.nowNs = nowNs();
  options.graceNs = 0;
  auto report = runMaintenance(*repo_, options);
  ASSERT_FALSE(report);
  EXPECT_NE(report.error().message.find("snapshots/" + kept.id), std::string::npos) << report.error().message;
  std::size_t packs = 0;
  const auto folders = *storage_.list("packs");
  for (const auto& folder : folders) packs += storage_.list(folder)->size();
  EXPECT_EQ(packs, 2u);
}

}  // namespace
}  // namespace zelvora::engine
