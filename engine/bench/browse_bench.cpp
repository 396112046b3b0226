// What browsing a snapshot costs inside the engine, without starting the
// program or deriving the key from the password (engine/bench/browse.sh
// measures the whole command): ls of a 10 000-entry folder (as JSON, whole
// and one page), find of one name and of a pattern among 100 000 files, and
// diff of two snapshots that differ in one file. The repository is on the
// memory store; every iteration reads, decrypts and decodes its trees again.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "engine/cli/entry_json.h"
#include "engine/ops/diff.h"
#include "engine/ops/find.h"
#include "engine/ops/snapshot_path.h"
#include "engine/repo/blob_writer.h"
#include "engine/storage/memory_storage.h"

namespace zelvora::engine {
namespace {

// BIG_FOLDER entries fill one flat folder for the ls benchmarks; the client tree holds CLIENTS ×
// YEARS × FILES_A_YEAR = 200 × 5 × 100 = 100 000 files for find and diff.
constexpr int BIG_FOLDER = 10'000;
constexpr int CLIENTS = 200, YEARS = 5, FILES_A_YEAR = 100;  // 100 000 files

// Builds both snapshots once in a memory repository. The big folder is shared by both roots, and
// the client trees are built twice, differing only in client 42, year 2023 (y == 3), file 16.
class Snapshots {
 public:
  Snapshots() {
    const auto password = base::SecretBytes::fromText("bench");
    // Any failure to create the repository aborts, since no benchmark can run without it.
    if (!Repository::create(storage_, password, KdfParams{1, 8 * 1024, {}})) std::abort();
    repo_ = std::move(*Repository::open(storage_, password));
    BlobWriter writer(*repo_);
    std::vector<TreeEntry> big;
    for (int i = 0; i < BIG_FOLDER; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "fatura-%05d.xml", i);
      big.push_back(file(name, i));
    }
    // Built once and placed under both roots, so its tree has the same content id in both
    // snapshots.
    const TreeEntry bigFolder = folder(writer, "Büyük klasör", std::move(big));
    // The second snapshot differs in one file of one client's year.
    for (int version = 0; version < 2; ++version) {
      std::vector<TreeEntry> clients;
      for (int c = 0; c < CLIENTS; ++c) {
        std::vector<TreeEntry> years;
        for (int y = 0; y < YEARS; ++y) {
          std::vector<TreeEntry> files;
          for (int n = 0; n < FILES_A_YEAR; ++n) {
            char name[32];
            std::snprintf(name, sizeof name, "belge-%02d-%03d.pdf", n % 12 + 1, n);
            // Only this file differs in version 1. Its seed (42·5+3)·100+16 = 21316 becomes
            // 1021316, which changes its mtime, its content id and its size (from 5 to 7).
            const bool changed = version == 1 && c == 42 && y == 3 && n == 16;
            files.push_back(file(name, (c * YEARS + y) * FILES_A_YEAR + n + (changed ? 1'000'000 : 0)));
          }
          // One extra file under client 137, year 2024 is the only .zip, so find gets exactly one
          // match for its name and for "*.zip".
          if (c == 137 && y == 4) files.push_back(file("e-defter-2024-03.zip", -1));
          years.push_back(folder(writer, std::to_string(2020 + y), std::move(files)));
        }
        char name[32];
        std::snprintf(name, sizeof name, "Müşteri %03d", c);
        clients.push_back(folder(writer, name, std::move(years)));
      }
      TreeEntry root = folder(writer, "ofis", {bigFolder, folder(writer, "Müşteriler", std::move(clients))});
      // Each version fills its own manifest. A changed leaf changes the content of every tree
      // above it, so the root trees differ while untouched subtrees keep their ids.
      SnapshotManifest& m = version == 0 ? first : second;
      m.id = version == 0 ? "first" : "second";
      m.path = "/srv/ofis";
      m.root = root.subtree;
    }
    // A failed finish aborts the setup.
    if (!writer.finish()) std::abort();
  }

  const Repository& repo() const { return *repo_; }
  SnapshotManifest first, second;

 private:
  // A file entry whose content is the decimal text of `seed`. Its size is that text's length and
  // its mtime is a fixed base plus seed. Only the content id is computed; no content blob is
  // written.
  TreeEntry file(const std::string& name, int seed) const {
    TreeEntry e;
    e.name = name;
    e.mode = 0644;
    e.mtimeNs = 1'700'000'000'000'000'000 + seed;
    const std::string content = std::to_string(seed);
    e.size = content.size();
    e.content = {repo_->contentId(Bytes(content.begin(), content.end()))};
    return e;
  }

  // Sorts the children by name, encodes them, stores the tree blob under its content id and sums
  // the children's sizes, so a folder's size covers everything below it.
  TreeEntry folder(BlobWriter& writer, const std::string& name, std::vector<TreeEntry> entries) const {
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    TreeEntry e;
    e.name = name;
    e.type = EntryType::Directory;
    e.mode = 0755;
    for (const auto& child : entries) e.size += child.size;
    const Bytes encoded = encodeTree(Tree{std::move(entries)});
    e.subtree = repo_->contentId(encoded);
    if (!writer.store(e.subtree, BlobType::Tree, encoded)) std::abort();
    return e;
  }

  MemoryStorage storage_;
  std::unique_ptr<Repository> repo_;
};

// A function-local static builds the snapshots on first use. Each benchmark calls it before its
// timing loop, so the setup is never timed.
const Snapshots& snapshots() {
  static const Snapshots value;
  return value;
}

// ls ID/PATH --json with --offset and --limit: the trees on the way, the
// folder's tree, and the records of the page.
void listFolder(benchmark::State& state, std::vector<std::string> path, std::size_t offset, std::size_t limit) {
  const auto& s = snapshots();
  std::size_t listed = 0;
  // Each iteration resolves the path and reads the folder's tree again, so the time covers tree
  // reads and decoding as well as building the JSON.
  for (auto _ : state) {
    auto entry = resolveEntry(s.repo(), s.first, path);
    auto tree = s.repo().readTree(entry->subtree);
    nlohmann::json records = nlohmann::json::array();
    // Clamps the page: offset 5000 and limit 100 over 10 000 entries give records 5000 to 5099,
    // and an offset past the end gives none.
    const std::size_t last = std::min(tree->entries.size(), offset + limit);
    for (std::size_t i = std::min(offset, last); i < last; ++i)
      records.push_back(cli::entryJson(joinPath(path) + "/" + tree->entries[i].name, tree->entries[i]));
    const std::string text = records.dump(2);
    benchmark::DoNotOptimize(text.data());
    listed = records.size();
  }
  state.counters["entries"] = static_cast<double>(listed);
}

void BM_LsBigFolderWhole(benchmark::State& state) { listFolder(state, {"Büyük klasör"}, 0, BIG_FOLDER); }
void BM_LsBigFolderOnePage(benchmark::State& state) { listFolder(state, {"Büyük klasör"}, 5000, 100); }
void BM_LsThreeLevelsDown(benchmark::State& state) {
  listFolder(state, {"Müşteriler", "Müşteri 137", "2024"}, 0, 1000);
}

void findIn(benchmark::State& state, const char* pattern) {
  const auto& s = snapshots();
  const NamePattern compiled(pattern);
  std::size_t matches = 0;
  for (auto _ : state) {
    auto found = findEntries(s.repo(), rootEntry(s.first), "", compiled, 0);
    matches = found->matches.size();
    benchmark::DoNotOptimize(matches);
  }
  state.counters["matches"] = static_cast<double>(matches);
  // 10 000 big-folder entries + 100 000 client files + the one extra zip = 110 001.
  state.counters["files searched"] = BIG_FOLDER + CLIENTS * YEARS * FILES_A_YEAR + 1;
}

void BM_FindOneName(benchmark::State& state) { findIn(state, "e-defter-2024-03"); }
void BM_FindPattern(benchmark::State& state) { findIn(state, "*.zip"); }

void BM_DiffOneFileChanged(benchmark::State& state) {
  const auto& s = snapshots();
  std::size_t changes = 0, trees = 0;
  for (auto _ : state) {
    // The shared big folder and every unchanged client subtree have equal tree ids in both
    // snapshots; the treesRead counter shows how many trees the diff still read.
    auto diff = diffEntries(s.repo(), rootEntry(s.first), rootEntry(s.second));
    changes = diff->items.size();
    trees = diff->treesRead;
  }
  state.counters["changes"] = static_cast<double>(changes);
  state.counters["trees read"] = static_cast<double>(trees);
}

BENCHMARK(BM_LsBigFolderWhole)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LsBigFolderOnePage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LsThreeLevelsDown)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindOneName)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindPattern)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DiffOneFileChanged)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zelvora::engine

BENCHMARK_MAIN();
