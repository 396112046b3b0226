// The repository's building blocks: keyed ids, sealing, chunking,
// compression and the binary records.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "engine/common/random.h"
#include "engine/crypto/cipher.h"
#include "engine/crypto/keyed_hash.h"
#include "engine/repo/chunker.h"
#include "engine/repo/compression.h"
#include "engine/repo/index.h"
#include "engine/repo/retention.h"
#include "engine/repo/tree.h"

namespace zelvora::engine {
namespace {

Bytes pseudoRandom(std::size_t n, std::uint32_t seed) {
  std::mt19937_64 rng(seed);
  Bytes out(n);
  for (std::size_t i = 0; i < n; i += 8) {
    std::uint64_t v = rng();
    for (std::size_t j = 0; j < 8 && i + j < n; ++j) out[i + j] = static_cast<std::uint8_t>(v >> (8 * j));
  }
  return out;
}

base::SecretBytes key(std::string_view text) { return base::SecretBytes::fromText(text); }

TEST(KeyedHash, MatchesHmacSha256KnownAnswers) {
  // RFC 4231 test cases 1 and 2.
  base::SecretBytes key1 = base::SecretBytes::copyOf(Bytes(20, 0x0b));
  EXPECT_EQ(idHex(KeyedHash(key1).compute(asBytes("Hi There"))),
            "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
  EXPECT_EQ(idHex(KeyedHash(key("Jefe")).compute(asBytes("what do ya want for nothing?"))),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
}

TEST(Cipher, OpensOnlyWhatItSealedUnchanged) {
  Cipher cipher(base::SecretBytes::copyOf(randomBytes(32)));
  Bytes plain = pseudoRandom(1000, 1);
  Bytes sealed = cipher.seal(plain, asBytes("blob-a"));
  EXPECT_EQ(sealed.size(), plain.size() + SEAL_OVERHEAD);
  EXPECT_EQ(*cipher.open(sealed, asBytes("blob-a")), plain);

  Bytes flipped = sealed;
  flipped[NONCE_SIZE + 10] ^= 1;
  Bytes truncated(sealed.begin(), sealed.end() - 1);
  Cipher other(base::SecretBytes::copyOf(randomBytes(32)));
  EXPECT_FALSE(cipher.open(flipped, asBytes("blob-a")));
  EXPECT_FALSE(cipher.open(truncated, asBytes("blob-a")));
  EXPECT_FALSE(cipher.open(sealed, asBytes("blob-b")));  // swapped for another blob
  EXPECT_FALSE(other.open(sealed, asBytes("blob-a")));
  EXPECT_FALSE(cipher.open(Bytes(5), {}));
}

TEST(Chunker, CutsWithinBoundsAndResynchronisesAfterAnInsertion) {
  ChunkerParams params{16 * 1024, 16, 256 * 1024};  // small sizes keep the test quick
  Chunker chunker(gearTableFor(key("chunker key")), params);
  auto cuts = [&](const Bytes& data) {
    std::vector<Bytes> chunks;
    for (std::size_t pos = 0; pos < data.size();) {
      std::size_t n = chunker.nextCut({data.data() + pos, data.size() - pos});
      chunks.emplace_back(data.begin() + static_cast<std::ptrdiff_t>(pos),
                          data.begin() + static_cast<std::ptrdiff_t>(pos + n));
      pos += n;
    }
    return chunks;
  };
  Bytes data = pseudoRandom(4 * 1024 * 1024, 7);
  auto chunks = cuts(data);
  ASSERT_GT(chunks.size(), 20u);
  for (std::size_t i = 0; i + 1 < chunks.size(); ++i) {
    EXPECT_GE(chunks[i].size(), params.minSize);
    EXPECT_LE(chunks[i].size(), params.maxSize);
  }
  Bytes edited = data;
  edited.insert(edited.begin() + 1000, {1, 2, 3});
  auto editedChunks = cuts(edited);
  std::set<Bytes> before(chunks.begin(), chunks.end());
  std::size_t shared = 0;
  for (const auto& c : editedChunks) shared += before.contains(c) ? 1 : 0;
  EXPECT_GE(shared, chunks.size() - 2);  // only the chunk with the insertion changed

  // Another repository's key puts the cuts elsewhere.
  Chunker foreign(gearTableFor(key("another key")), params);
  EXPECT_NE(foreign.nextCut(data), chunker.nextCut(data));
}

TEST(Compression, ShrinksTextKeepsNoiseRawAndChecksLength) {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "Mükellef " + std::to_string(i) + " beyanname KDV tutarı;\n";
  Bytes textBytes(text.begin(), text.end());
  Bytes noise = pseudoRandom(300 * 1024, 3);
  struct Case {
    const Bytes* data;
    bool expectSmaller;
  };
  for (const Case& c : {Case{&textBytes, true}, Case{&noise, false}}) {
    auto compressed = compressIfWorthIt(*c.data);
    EXPECT_EQ(compressed.has_value(), c.expectSmaller);
    std::uint8_t flag = compressed ? PAYLOAD_ZSTD : PAYLOAD_RAW;
    Bytes payload = compressed ? *compressed : *c.data;
    if (compressed) {
      EXPECT_LT(payload.size(), c.data->size() / 2);
    }
    EXPECT_EQ(*decodePayload(flag, payload, c.data->size()), *c.data);
    EXPECT_EQ(decodePayload(flag, payload, c.data->size() + 1).error().code, CORRUPT);
  }
  EXPECT_EQ(decodePayload(9, Bytes{1, 2}, 2).error().code, CORRUPT);
}

TEST(TreeCodec, RoundTripsEveryEntryTypeAndRejectsUnsafeNames) {
  Tree tree;
  TreeEntry file{"Şirket Defteri ğüıöç.xlsx", EntryType::File, 0640, 1'700'000'000'123'456'789, 42, 7, 9, {}, {}, {}};
  file.content = {ContentId{1}, ContentId{2}};
  TreeEntry dir{"alt klasör", EntryType::Directory, 0755, 5, 0, 8, 10, {}, ContentId{3}, {}};
  TreeEntry link{"bağlantı", EntryType::Symlink, 0777, -5, 0, 9, 11, {}, {}, "../hedef dosya"};
  tree.entries = {file, dir, link};
  auto back = decodeTree(encodeTree(tree));
  ASSERT_TRUE(back);
  ASSERT_EQ(back->entries.size(), 3u);
  EXPECT_EQ(back->entries[0].name, file.name);
  EXPECT_EQ(back->entries[0].content, file.content);
  EXPECT_EQ(back->entries[0].mtimeNs, file.mtimeNs);
  EXPECT_EQ(back->entries[1].subtree, dir.subtree);
  EXPECT_EQ(back->entries[2].target, link.target);
  EXPECT_EQ(back->entries[2].mtimeNs, -5);

  for (const char* bad : {"", ".", "..", "a/b", "../../etc"}) {
    Tree evil;
    evil.entries = {TreeEntry{bad, EntryType::File, 0644, 0, 0, 0, 0, {}, {}, {}}};
    EXPECT_EQ(decodeTree(encodeTree(evil)).error().code, CORRUPT) << bad;
  }
  Bytes whole = encodeTree(tree);
  Bytes cut(whole.begin(), whole.end() - 1);
  EXPECT_EQ(decodeTree(cut).error().code, CORRUPT);
}

TEST(IndexCodec, RoundTripsAndRefusesDamage) {
  std::vector<IndexEntry> entries = {
      {ContentId{1}, {"packs/aa/p1", 0, 100, 70, BlobType::Data}},
      {ContentId{2}, {"packs/bb/p2", 100, 50, 20, BlobType::Tree}},
      {ContentId{3}, {"packs/aa/p1", 100, 60, 30, BlobType::Data}},
  };
  auto back = decodeIndex(encodeIndex(entries));
  ASSERT_TRUE(back);
  Index index;
  for (const auto& e : *back) index.add(e);
  EXPECT_EQ(index.find(ContentId{2})->pack, "packs/bb/p2");
  EXPECT_EQ(index.find(ContentId{3})->offset, 100u);
  EXPECT_EQ(index.find(ContentId{3})->rawLength, 30u);
  EXPECT_FALSE(index.find(ContentId{4}));

  Bytes whole = encodeIndex(entries);
  Bytes cut(whole.begin(), whole.end() - 3);
  EXPECT_EQ(decodeIndex(cut).error().code, CORRUPT);
  std::vector<IndexEntry> escaping = {{ContentId{1}, {"../outside", 0, 1, 1, BlobType::Data}}};
  EXPECT_EQ(decodeIndex(encodeIndex(escaping)).error().code, CORRUPT);
}

TEST(Retention, KeepsTheNewestOfEachPeriodAndNothingWithoutAPolicy) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  // One snapshot a day at noon from 2025-12-20 to 2026-01-31, plus a second
  // one on the last day; "s<n>" counts from the oldest.
  std::vector<SnapshotManifest> snapshots;
  std::int64_t day = 86'400'000'000'000;
  std::int64_t first = (*parseRfc3339("2025-12-20T12:00:00.000000000Z")) * 1'000'000'000;
  for (int i = 0; i < 43; ++i) {
    SnapshotManifest m;
    m.id = "s" + std::to_string(i);
    m.startTime = rfc3339(first + i * day);
    snapshots.push_back(m);
  }
  SnapshotManifest late;
  late.id = "late";
  late.startTime = rfc3339(first + 42 * day + 3'600'000'000'000);
  snapshots.push_back(late);

  auto kept = [&](const RetentionPolicy& p) {
    auto reasons = applyRetention(snapshots, p);
    std::set<std::string> ids;
    for (std::size_t i = 0; i < snapshots.size(); ++i)
      if (!reasons[i].empty()) ids.insert(snapshots[i].id);
    return ids;
  };
  struct Case {
    const char* what;
    RetentionPolicy policy;
    std::set<std::string> keeps;
  };
  const Case cases[] = {
      {"latest 3", {3, 0, 0, 0, 0, 0}, {"late", "s42", "s41"}},
      {"daily 3: the newest of each of the last three days", {0, 0, 3, 0, 0, 0}, {"late", "s41", "s40"}},
      // 2026-01-31 is a Saturday: ISO weeks end on the Sundays 01-25, 01-18.
      {"weekly 3", {0, 0, 0, 3, 0, 0}, {"late", "s36", "s29"}},
      {"monthly 2 and annual 2", {0, 0, 0, 0, 2, 2}, {"late", "s11"}},
      {"rules add up", {1, 0, 2, 0, 2, 0}, {"late", "s41", "s11"}},
  };
  for (const auto& c : cases) EXPECT_EQ(kept(c.policy), c.keeps) << c.what;
  EXPECT_EQ(kept(RetentionPolicy{}).size(), snapshots.size());  // no policy: nothing expires
  // A snapshot whose time cannot be read is never expired by a period rule.
  snapshots[0].startTime = "garbled";
  EXPECT_TRUE(kept({0, 0, 1, 0, 0, 0}).contains("s0"));
}

TEST(Index, ClaimsEachBlobOnce) {
  Index index;
  EXPECT_TRUE(index.claim(ContentId{1}));
  EXPECT_FALSE(index.claim(ContentId{1}));
  index.add({ContentId{1}, {"packs/aa/p", 0, 1, 1, BlobType::Data}});
  EXPECT_FALSE(index.claim(ContentId{1}));
  EXPECT_TRUE(index.contains(ContentId{1}));
}

}  // namespace
}  // namespace zelvora::engine
