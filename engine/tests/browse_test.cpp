// Browsing and restoring parts of snapshots without processes: name
// matching for find, names inside a snapshot, names of kept-both copies, and
// which trees ls, find and diff read (on the memory store).
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "engine/common/random.h"
#include "engine/ops/diff.h"
#include "engine/ops/find.h"
#include "engine/ops/name_match.h"
#include "engine/ops/restore_place.h"
#include "engine/ops/snapshot_path.h"
#include "engine/repo/blob_writer.h"
#include "engine/storage/memory_storage.h"

namespace zelvora::engine {
namespace {

TEST(NamePattern, IgnoresCaseAndTurkishMarksAndMatchesWildcardsOverWholeNames) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {"fatura", "2024 FATURA listesi.xlsx", true},
      {"ISTANBUL", "İstanbul şubesi", true},          // İ and I
      {"istanbul", "ISTANBUL", true},
      {"ılık", "ILIK SU", true},                       // ı and I
      {"sirket", "ŞİRKET", true},                      // marks of Turkish letters
      {"şirket", "sirket", true},
      {"gümüş", "GUMUS", true},
      {"çağ", "CAG", true},
      {"kâğıt", "kagit", true},
      {"s\u0327irket", "Şirket", true},                // decomposed form
      {"Şirket", "S\u0327I\u0307RKET", true},
      {"*.xlsx", "bordro.XLSX", true},
      {"*.xlsx", "bordro.xlsx.bak", false},            // wildcards match the whole name
      {"bordro*", "eski bordro.xlsx", false},
      {"b?rdro*", "Bordro Ocak", true},
      {"?", "ş", true},                                // one character, not one byte
      {"*a*b*c*", "xaybzc", true},
      {"*a*b*c*", "xaybz", false},
      {"rapor", "rap or", false},
      {"\xff", "name\xff", true},                      // bytes that are not UTF-8 match themselves
      {"\xff", "nameÿ", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NamePattern(c.pattern).matches(c.name), c.matches) << c.pattern << " / " << c.name;
  }
}

TEST(SnapshotPath, SplitsTheIdFromTheNamesAndRefusesDotNames) {
  struct Case {
    const char* text;
    const char* snapshot;  // nullptr: refused
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"abc123", "abc123", {}},
      {"abc123/", "abc123", {}},
      {"abc123/Muhasebe 2024/Ocak ayı", "abc123", {"Muhasebe 2024", "Ocak ayı"}},
      {"abc123//a//b/", "abc123", {"a", "b"}},
      {"abc123/a/../b", nullptr, {}},
      {"abc123/./b", nullptr, {}},
      {"/a", nullptr, {}},
      {"", nullptr, {}},
  };
  for (const auto& c : cases) {
    auto parsed = parseSnapshotPath(c.text);
    ASSERT_EQ(parsed.has_value(), c.snapshot != nullptr) << c.text;
    if (!parsed) {
      EXPECT_EQ(parsed.error().code, USAGE);
      continue;
    }
    EXPECT_EQ(parsed->snapshot, c.snapshot);
    EXPECT_EQ(parsed->names, c.names) << c.text;
    EXPECT_EQ(joinPath(parsed->names), [&] {
      std::string joined;
      for (const auto& n : c.names) joined += (joined.empty() ? "" : "/") + n;
      return joined;
    }());
  }
}

TEST(KeptBothName, PutsTheWordsBeforeTheExtensionAndStaysAValidName) {
  struct Case {
    std::string name;
    int n;
    bool folder;
    std::string expected;
  };
  const Case cases[] = {
      {"rapor.pdf", 1, false, "rapor (geri yüklendi).pdf"},
      {"rapor.pdf", 2, false, "rapor (geri yüklendi 2).pdf"},
      {"arşiv.tar.gz", 1, false, "arşiv.tar (geri yüklendi).gz"},
      {"Ocak.2024", 1, true, "Ocak.2024 (geri yüklendi)"},  // a folder has no extension
      {".bashrc", 1, false, ".bashrc (geri yüklendi)"},
      {"nokta.", 1, false, "nokta. (geri yüklendi)"},
      {"notlar", 3, false, "notlar (geri yüklendi 3)"},
  };
  for (const auto& c : cases) EXPECT_EQ(keptBothName(c.name, c.n, c.folder), c.expected) << c.name;

  // Long names are cut before the words, never inside a character.
  const std::string longName = std::string(200, 'a') + std::string(40, 'x').replace(0, 0, "ş") + ".xlsx";
  const std::string kept = keptBothName(longName, 12, false);
  EXPECT_LE(kept.size(), 255u);
  EXPECT_TRUE(kept.ends_with(" (geri yüklendi 12).xlsx"));
  std::string turkish;
  for (int i = 0; i < 127; ++i) turkish += "ğ";  // 254 bytes
  const std::string cut = keptBothName(turkish, 1, true);
  EXPECT_LE(cut.size(), 255u);
  EXPECT_TRUE(cut.ends_with(" (geri yüklendi)"));
  EXPECT_EQ((cut.size() - std::string(" (geri yüklendi)").size()) % 2, 0u);  // whole "ğ"s only
}

// A snapshot whose trees sit in two packs: the way root → "Muhasebe" →
// "Ocak" in one, the folders beside it ("Muhasebe/Şubat", "Diğer") in the
// other, which is then deleted. Whatever reads only the trees on the way
// still works; whatever strays to a neighbour fails.
class TreesOnTheWay : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Repository::create(storage_, base::SecretBytes::fromText("p"), KdfParams{1, 8 * 1024, {}}));
    repo_ = std::move(*Repository::open(storage_, base::SecretBytes::fromText("p")));
    ContentId siblingA, siblingB;
    {
      BlobWriter aside(*repo_);
      siblingA = store(aside, {file("mart.xml", "<fatura no=\"3\"/>")});
      siblingB = store(aside, {file("notlar.txt", "başka")});
      ASSERT_TRUE(aside.finish());
    }
    const auto asidePacks = packs();
    BlobWriter way(*repo_);
    const ContentId ocak = store(way, {file("fatura.xml", "<fatura no=\"1\"/>")});
    const ContentId ocak2 = store(way, {file("fatura.xml", "<fatura no=\"2\"/>")});
    for (const auto& [m, ocakId] : {std::pair{&first_, ocak}, std::pair{&second_, ocak2}}) {
      const ContentId muhasebe = store(way, {folder("Ocak", ocakId), folder("Şubat", siblingA)});
      m->root = store(way, {folder("Diğer", siblingB), folder("Muhasebe", muhasebe)});
      m->id = randomHex(16);
      m->path = "/srv/ofis";
    }
    ASSERT_TRUE(way.finish());
    for (const auto& pack : asidePacks) ASSERT_TRUE(storage_.remove(pack));
    repo_ = std::move(*Repository::open(storage_, base::SecretBytes::fromText("p")));
  }

  TreeEntry file(const std::string& name, const std::string& text) {
    TreeEntry e;
    e.name = name;
    e.mode = 0644;
    e.size = text.size();
    e.content = {repo_->contentId(Bytes(text.begin(), text.end()))};
    return e;
  }

  static TreeEntry folder(const std::string& name, const ContentId& id) {
    TreeEntry e;
    e.name = name;
    e.type = EntryType::Directory;
    e.mode = 0755;
    e.subtree = id;
    return e;
  }

  ContentId store(BlobWriter& writer, std::vector<TreeEntry> entries) {
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    const Bytes encoded = encodeTree(Tree{entries});
    const ContentId id = repo_->contentId(encoded);
    EXPECT_TRUE(writer.store(id, BlobType::Tree, encoded));
    return id;
  }

  std::set<std::string> packs() {
    std::set<std::string> out;
    auto shards = storage_.list("packs");
    if (!shards) return out;
    for (const auto& shard : *shards) {
      auto names = storage_.list(shard);
      if (names) out.insert(names->begin(), names->end());
    }
    return out;
  }

  MemoryStorage storage_;
  std::unique_ptr<Repository> repo_;
  SnapshotManifest first_, second_;
};

TEST_F(TreesOnTheWay, ListingFindingAndComparingReadNoNeighbour) {
  auto ocak = resolveEntry(*repo_, first_, {"Muhasebe", "Ocak"});
  ASSERT_TRUE(ocak) << ocak.error().message;
  auto listed = repo_->readTree(ocak->subtree);
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->entries.at(0).name, "fatura.xml");

  auto found = findEntries(*repo_, *ocak, "Muhasebe/Ocak", NamePattern("FATURA"), 0);
  ASSERT_TRUE(found) << found.error().message;
  ASSERT_EQ(found->matches.size(), 1u);
  EXPECT_EQ(found->matches[0].path, "Muhasebe/Ocak/fatura.xml");

  // The neighbours are equal in both snapshots and are not opened.
  auto diff = diffEntries(*repo_, rootEntry(first_), rootEntry(second_));
  ASSERT_TRUE(diff) << diff.error().message;
  ASSERT_EQ(diff->items.size(), 1u);
  EXPECT_EQ(diff->items[0].path, "Muhasebe/Ocak/fatura.xml");
  EXPECT_EQ(diff->items[0].change, Change::Changed);

  // The neighbours really are gone: a search over everything needs them.
  auto everywhere = findEntries(*repo_, rootEntry(first_), "", NamePattern("fatura"), 0);
  ASSERT_FALSE(everywhere);
  EXPECT_EQ(everywhere.error().code, CORRUPT);
}

}  // namespace
}  // namespace zelvora::engine
