// Browsing bench through the core: the snapshot browser over the real engine
// on the engine bench's office-shaped set (a folder of 10 000 invoices beside
// 100 000 files in client folders). Prints the median wall time of
//   - the first page of the 10 000-entry folder (one engine run: the listing),
//   - a further page and another order of it (no engine run),
//   - finding one name among the 110 000 files (one engine run),
// each cold (a new browser) or warm. Not run by the tests.
//
//   browse_flow_bench [BIN_DIR] [WORK_DIR]
//
// BIN_DIR holds the engine as "kopia" (default: the folder of this program);
// WORK_DIR (default /tmp/zelvora-browse-flow-bench) gets the data set (made
// once, reused) and the repository. ZELVORA_BENCH_RUNS=N (default 5).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/secret_bytes.h"
#include "core/browse/snapshot_browser.h"
#include "core/kopia/executor.h"
#include "core/kopia/repository.h"

namespace {

namespace fs = std::filesystem;
using namespace zelvora;

const std::string BIG = "Büyük klasör";

void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

void makeDataSet(const fs::path& data) {
  std::printf("bench: generating the data set in %s ...\n", data.c_str());
  fs::remove_all(data);
  fs::create_directories(data / BIG);
  char name[64];
  for (int i = 0; i < 10000; ++i) {
    std::snprintf(name, sizeof name, "fatura-%05d.xml", i);
    write(data / BIG / name, "<fatura no=\"" + std::to_string(i) + "\"/>\n");
  }
  for (int c = 0; c < 200; ++c) {
    for (int y = 2020; y < 2025; ++y) {
      std::snprintf(name, sizeof name, "Müşteri %03d", c);
      const fs::path folder = data / "Müşteriler" / name / std::to_string(y);
      fs::create_directories(folder);
      for (int n = 0; n < 100; ++n) {
        std::snprintf(name, sizeof name, "belge-%02d-%03d.pdf", n % 12 + 1, n);
        write(folder / name, std::to_string(c) + " " + std::to_string(y) + " " + std::to_string(n) + "\n");
      }
    }
  }
  write(data / "Müşteriler" / "Müşteri 137" / "2024" / "e-defter-2024-03.zip", "mart e-defteri\n");
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

template <typename Work>
double seconds(Work&& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void report(const char* label, const std::vector<double>& walls) {
  std::printf("%-58s median %8.1f ms  (runs: %zu)\n", label, median(walls) * 1000.0, walls.size());
}

void must(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "bench: %s failed\n", what);
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path bin = argc > 1 ? fs::path(argv[1]) : fs::canonical("/proc/self/exe").parent_path();
  const fs::path work = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path() / "zelvora-browse-flow-bench";
  const int runs = std::max(1, std::atoi(std::getenv("ZELVORA_BENCH_RUNS") ? std::getenv("ZELVORA_BENCH_RUNS") : "5"));
  ::setenv(kopia::KOPIA_PATH_ENV, (bin / "kopia").c_str(), 1);
  auto executor = *kopia::createSidecarExecutor(kopia::KOPIA_SIDECAR_NAME);

  const fs::path data = work / "data";
  if (!fs::exists(work / ".data-complete")) {
    makeDataSet(data);
    write(work / ".data-complete", "");
  }
  fs::remove_all(work / "repo");
  fs::remove_all(work / "config");
  fs::create_directories(work / "config");
  const std::string config = (work / "config" / "bench.config").string();
  auto password = base::SecretBytes::fromText("bench parola");
  const auto backend = kopia::KopiaRepoConfig::filesystem((work / "repo").string());
  must(kopia::createRepository(*executor, {config, &password, &backend}).has_value(), "repository create");
  const kopia::KopiaExecOptions withPassword{.env = {}, .secretEnv = {}, .password = &password};
  auto made = executor->run({"--config-file", config, "snapshot", "create", data.string(), "--json", "--no-progress"},
                            withPassword);
  must(made.has_value(), "snapshot create");
  auto record = kopia::parseKopiaJson(made->stdoutText, "snapshot create");
  must(record.has_value(), "snapshot create's answer");
  const std::string id = record->value("id", "");

  vault::RepoState vault;
  must(vault.setMasterKey(base::SecretBytes::fromText(std::string(32, 'k')), base::SecretBytes::fromText("bench parola"))
           .has_value(),
       "vault");
  vault.setConfigFile(config);

  std::vector<double> coldList, warmPage, warmSort, coldFind, floor;
  for (int i = 0; i < runs; ++i) {
    floor.push_back(seconds([&] { must(executor->run({"--config-file", config, "repository", "status", "--json"}, withPassword).has_value(), "status"); }));
    browse::SnapshotBrowser browser(vault, executor);
    coldList.push_back(seconds([&] {
      auto page = browser.list(id, BIG, {});
      must(page && page->total == 10000, "first page");
    }));
    warmPage.push_back(seconds([&] {
      auto page = browser.list(id, BIG, {.offset = 5000, .limit = 100});
      must(page && page->entries.size() == 100, "later page");
    }));
    warmSort.push_back(seconds([&] {
      auto page = browser.list(id, BIG, {.offset = 0, .limit = 100, .sort = browse::SortColumn::Size, .descending = true});
      must(page && page->entries.size() == 100, "sorted page");
    }));
    coldFind.push_back(seconds([&] {
      auto found = browser.find(id, "", "e-defter-2024-03", {});
      must(found && found->total == 1, "find");
    }));
  }
  std::printf("snapshot %s: %s with 10 000 entries beside 100 000 files\n", id.c_str(), BIG.c_str());
  report("engine start without opening the repository (repository status: no key derivation)", floor);
  report("list the 10 000-entry folder, first page (engine run)", coldList);
  report("  a later page of it (kept)", warmPage);
  report("  sorted by size, descending (kept, first sort)", warmSort);
  report("find one name among 110 000 files (engine run)", coldFind);
  return 0;
}
