// Figures for the engine bridge and the vault's store files:
//   - the cost of one sidecar run (spawn, two pipes, reap) with /bin/true,
//   - how fast restore output is turned into progress events (kopia redraws
//     its progress line many times a second during a long restore),
//   - the latency of one durable store write (temporary file, fsync, rename).
// Run: build*/bin/kopia_bridge_bench
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/kopia/executor.h"
#include "core/kopia/restore.h"
#include "core/vault/app_data.h"
#include "core/vault/kv_store.h"

namespace {

using namespace zelvora;

void BM_SidecarRun(benchmark::State& state) {
  ::setenv(kopia::KOPIA_PATH_ENV, "/bin/true", 1);
  auto executor = *kopia::createSidecarExecutor(kopia::KOPIA_SIDECAR_NAME);
  for (auto _ : state) {
    auto result = executor->run({"repository", "status"});
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_SidecarRun)->Unit(benchmark::kMicrosecond);

void BM_RestoreOutput(benchmark::State& state) {
  // One redraw as the engine prints it, then a line of its own.
  const std::string chunk = "12.5 MB / 100.0 MB (12.5%) 5.2 MB/s\r13.0 MB / 100.0 MB (13.0%) 5.3 MB/s";
  std::size_t events = 0;
  kopia::RestoreOutput output([&](const kopia::RestoreProgressEvent& e) { events += e.percent ? 1 : 0; });
  for (auto _ : state) {
    output.onChunk(kopia::OutputStream::Stderr, chunk);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * chunk.size()));
  benchmark::DoNotOptimize(events);
}
BENCHMARK(BM_RestoreOutput);

void BM_StoreWrite(benchmark::State& state) {
  char pattern[] = "/tmp/zelvora-bench-XXXXXX";
  const std::string dir = ::mkdtemp(pattern);
  ::setenv(vault::APP_DATA_DIR_ENV, dir.c_str(), 1);
  auto store = *vault::openStore("zelvora.json");
  int i = 0;
  for (auto _ : state) {
    auto saved = store->set("repoConfigFile.acc_" + std::to_string(i++ % 4), dir + "/Zelvora/configs/acc.config");
    benchmark::DoNotOptimize(saved);
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_StoreWrite)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
