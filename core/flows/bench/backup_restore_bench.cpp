// The manual backup and the restore as the view runs them (BackupFlow and
// RestoreFlow with their progress pushed as JSON, as the bridge sends it),
// against the engine's own command line on the same data, each on a fresh
// repository. Prints the medians and the bridge's share; the restore flow's
// figure is split into the restore itself and the verification that follows
// it (every restored file read back and checked).
//
// Run (optimised tree): build/bin/backup_restore_bench [DATA_DIR] [ROUNDS]
//   DATA_DIR defaults to the engine bench's set, written once by
//   engine/bench/make_dataset.py into $TMPDIR/zelvora-bench-data.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "core/flows/backup_flow.h"
#include "core/flows/restore_flow.h"
#include "core/kopia/executor.h"
#include "core/kopia/repository.h"

namespace {

using namespace zelvora;
namespace fs = std::filesystem;
using Seconds = std::chrono::duration<double>;

const char* PASSWORD = "bench parolası";

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Repo {
  fs::path root;
  std::string config() const { return (root / "acc.config").string(); }
};

Repo freshRepo(const fs::path& work, const std::string& name, const kopia::KopiaExecutor& executor) {
  Repo r{work / name};
  fs::remove_all(r.root);
  fs::create_directories(r.root);
  const auto password = base::SecretBytes::fromText(PASSWORD);
  const auto backend = kopia::KopiaRepoConfig::filesystem((r.root / "repo").string());
  if (!kopia::createRepository(executor, {r.config(), &password, &backend})) {
    std::fprintf(stderr, "cannot create a repository in %s\n", r.root.c_str());
    std::exit(1);
  }
  return r;
}

// The engine's command line, as a person would run it (progress drawn to a
// terminal that is not there).
double cli(const std::string& kopia, const std::vector<std::string>& args) {
  std::string command = "'" + kopia + "'";
  for (const auto& a : args) command += " '" + a + "'";
  command += " >/dev/null 2>&1";
  const auto start = std::chrono::steady_clock::now();
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    std::exit(1);
  }
  return Seconds(std::chrono::steady_clock::now() - start).count();
}

template <typename Done>
void waitFor(Done done) {
  while (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

}  // namespace

int main(int argc, char** argv) {
  const char* bin = std::getenv("ZELVORA_BIN_DIR");
  const fs::path kopiaPath = bin ? fs::path(bin) / "kopia" : fs::read_symlink("/proc/self/exe").parent_path() / "kopia";
  ::setenv(kopia::KOPIA_PATH_ENV, kopiaPath.c_str(), 1);
  ::setenv(kopia::KOPIA_PASSWORD_ENV, PASSWORD, 1);  // for the command-line runs only
  const fs::path data = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "zelvora-bench-data";
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  if (!fs::exists(data)) {
    const auto script = fs::path(ZELVORA_SOURCE_DIR) / "engine" / "bench" / "make_dataset.py";
    if (std::system(("python3 '" + script.string() + "' '" + data.string() + "'").c_str()) != 0) return 1;
  }
  const fs::path work = fs::temp_directory_path() / ("zelvora-bridge-bench-" + std::to_string(::getpid()));
  auto executor = *kopia::createSidecarExecutor(kopia::KOPIA_SIDECAR_NAME);

  base::SystemClock clock;
  std::size_t pushes = 0;
  std::size_t pushedBytes = 0;
  const flows::StateSink sink = [&](const nlohmann::json& e) {
    ++pushes;
    pushedBytes += e.dump().size();  // what the bridge would send
  };
  flows::FlowServices services;
  services.hasAccessToken = [] { return true; };
  services.accountId = [] { return std::optional<std::string>(); };
  services.createSnapshotRecord = [](const nlohmann::json&) -> flows::ApiResult<nlohmann::json> {
    return nlohmann::json::object();
  };

  std::vector<double> cliBackup, flowBackup, cliRestore, flowRestore, flowRestoreOnly, flowVerify;
  for (int round = 0; round < rounds; ++round) {
    // Which goes first alternates, so the machine's other work and the page
    // cache weigh on both alike.
    const bool cliFirst = round % 2 == 0;
    const Repo a = freshRepo(work, "cli", *executor);
    const Repo b = freshRepo(work, "flow", *executor);
    vault::RepoState vault;
    (void)vault.setMasterKey(base::SecretBytes::copyOf(std::vector<std::uint8_t>(32, 1)), base::SecretBytes::fromText(PASSWORD));
    vault.setConfigFile(b.config());

    // Backups, each into its fresh repository.
    std::string snapshotId;
    const auto cliBackupRun = [&] {
      cliBackup.push_back(cli(kopiaPath, {"--config-file", a.config(), "snapshot", "create", data.string()}));
    };
    const auto flowBackupRun = [&] {
      flows::BackupFlow backup(services, vault, executor, clock, sink);
      const auto start = std::chrono::steady_clock::now();
      (void)backup.start({.source = data.string(), .musavirId = "", .mukellefId = "", .documentYear = {}});
      waitFor([&] {
        const auto p = backup.state().state.phase;
        return p == flows::BackupPhase::Done || p == flows::BackupPhase::Failed;
      });
      flowBackup.push_back(Seconds(std::chrono::steady_clock::now() - start).count());
      const auto s = backup.state().state;
      if (!s.outcome) {
        std::fprintf(stderr, "backup failed: %s\n", s.errorDetail.c_str());
        std::exit(1);
      }
      snapshotId = s.outcome->snapshotId;
    };
    if (cliFirst) {
      cliBackupRun();
      flowBackupRun();
    } else {
      flowBackupRun();
      cliBackupRun();
    }

    // Restores of what was just backed up, into new folders.
    auto list = executor->run({"--config-file", a.config(), "snapshot", "list", "--json"});
    const auto cliId = kopia::parseKopiaJson(list->stdoutText, "snapshot list")->at(0)["id"].get<std::string>();
    const auto cliRestoreRun = [&] {
      cliRestore.push_back(cli(kopiaPath, {"--config-file", a.config(), "snapshot", "restore", cliId,
                                           (work / "cli-out").string()}));
    };
    const auto flowRestoreRun = [&] {
      flows::RestoreFlow restore(vault, executor, clock, sink);
      const auto start = std::chrono::steady_clock::now();
      (void)restore.start(snapshotId, (work / "flow-out").string());
      waitFor([&] { return restore.state().state.phase != flows::RestorePhase::Restoring; });
      const auto restored = std::chrono::steady_clock::now();
      waitFor([&] {
        const auto p = restore.state().state.phase;
        return p == flows::RestorePhase::Done || p == flows::RestorePhase::Failed;
      });
      const auto end = std::chrono::steady_clock::now();
      if (restore.state().state.phase != flows::RestorePhase::Done) {
        std::fprintf(stderr, "restore failed\n");
        std::exit(1);
      }
      flowRestoreOnly.push_back(Seconds(restored - start).count());
      flowVerify.push_back(Seconds(end - restored).count());
      flowRestore.push_back(Seconds(end - start).count());
    };
    if (cliFirst) {
      cliRestoreRun();
      flowRestoreRun();
    } else {
      flowRestoreRun();
      cliRestoreRun();
    }
    fs::remove_all(work);
  }

  const auto share = [](double flow, double cliTime) { return 100.0 * (flow - cliTime) / cliTime; };
  std::printf("data: %s, %d round(s), medians\n", data.c_str(), rounds);
  const auto all = [](const std::vector<double>& v) {
    std::string out;
    for (double x : v) out += (out.empty() ? "" : " ") + std::to_string(x).substr(0, 5);
    return out;
  };
  std::printf("rounds   backup cli [%s] flow [%s]\n", all(cliBackup).c_str(), all(flowBackup).c_str());
  std::printf("rounds   restore cli [%s] flow [%s]\n", all(cliRestore).c_str(), all(flowRestoreOnly).c_str());
  std::printf("backup   command line %7.2f s   flow %7.2f s   bridge adds %+5.1f %%\n", median(cliBackup),
              median(flowBackup), share(median(flowBackup), median(cliBackup)));
  std::printf("restore  command line %7.2f s   flow %7.2f s   bridge adds %+5.1f %%  (restore into staging, placing excluded)\n",
              median(cliRestore), median(flowRestoreOnly), share(median(flowRestoreOnly), median(cliRestore)));
  std::printf("restore  with verification and placing: flow %7.2f s (verification %.2f s)\n", median(flowRestore),
              median(flowVerify));
  std::printf("flow_state pushes: %zu (%zu bytes of JSON)\n", pushes, pushedBytes);
  return 0;
}
