// maintenance run [--full] [--safety=full|none]: reclaims space (see
// engine/ops/maintenance.h) and clears a killed restore's temporaries.
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <chrono>

#include "engine/cli/command_line.h"
#include "engine/ops/maintenance.h"
#include "engine/ops/progress.h"
#include "engine/ops/restore_journal.h"

namespace zelvora::engine::cli {
namespace {

// Unknown flags are refused before anything is opened. An empty --safety value is not "none", so
// like any other word it is a usage error; only "full", or no --safety at all, keeps the default
// grace period.
int run(Context& ctx) {
  if (auto r = allowOnly(ctx.args, {"full", "safety", "json"}); !r) return reportError(ctx, r.error());
  MaintenanceOptions options;
  options.full = ctx.args.has("full");
  const std::string safety = ctx.args.value("safety").value_or("full");
  if (safety == "none") {
    // With "none" the grace period is zero, so packs are not held back by the wait before
    // deletion; with "full", graceNs keeps the value MaintenanceOptions starts with.
    options.graceNs = 0;
  } else if (safety != "full") {
    return reportError(ctx, {USAGE, "--safety takes full (the default: deletions wait a day) or none"});
  }
  auto opened = openConnected(ctx);
  if (!opened) return reportError(ctx, opened.error());
  auto start = std::chrono::steady_clock::now();
  // The exclusive lock is held until `lock` goes out of scope at return, so maintenance never
  // overlaps another holder of it. The callback only prints while waiting. `start` was taken
  // before this call, so the reported seconds include any wait.
  auto lock = opened->storage->lockExclusive(
      [&] { printLine(ctx.streams.err, "Waiting for a snapshot of this repository to finish..."); });
  if (!lock) return reportError(ctx, lock.error());
  // The clock is read only after the lock is held, so a long wait does not shorten the grace
  // period that runMaintenance measures against nowNs.
  options.nowNs = nowNs();
  auto report = runMaintenance(*opened->repo, options);
  auto cleaned = cleanKilledRestores(ctx.configFile);
  if (!report) return reportError(ctx, report.error());
  const std::size_t restoreTemps = cleaned ? *cleaned : 0;
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (ctx.args.has("json")) {
    nlohmann::json j = {
        {"snapshots", report->snapshots},
        {"liveBlobs", report->liveBlobs},
        {"packsMarked", report->packsMarked},
        {"packsRewritten", report->packsRewritten},
        {"blobsMoved", report->blobsMoved},
        {"packsDeleted", report->packsDeleted},
        {"packsKept", report->packsKept},
        {"bytesDeleted", report->bytesDeleted},
        {"packsPending", report->packsPending},
        {"indexFilesMerged", report->indexFilesMerged},
        {"temporariesRemoved", report->temporariesRemoved},
        {"restoreTemporariesRemoved", restoreTemps},
        {"seconds", seconds},
    };
    printLine(ctx.streams.out, j.dump(2));
    return 0;
  }
  // The text form adds both temporary counts into one number: 3 from maintenance and 2 from killed
  // restores print "5 temporary file(s)".
  printLine(ctx.streams.out,
            fmt::format("Maintenance finished in {:.1f}s: {} pack(s) deleted ({}), {} rewritten ({} blobs moved), {} "
                        "newly marked, {} waiting for the grace period; {} temporary file(s) removed.",
                        seconds, report->packsDeleted, formatSize(report->bytesDeleted), report->packsRewritten,
                        report->blobsMoved, report->packsMarked, report->packsPending,
                        report->temporariesRemoved + restoreTemps));
  return 0;
}

}  // namespace

int maintenanceCommand(Context& ctx) {
  // words[0] is the command group and words[1] the verb; a missing verb becomes "" and falls
  // through to the usage error.
  const std::string verb = ctx.args.words.size() > 1 ? ctx.args.words[1] : "";
  if (verb == "run") return run(ctx);
  return reportError(ctx, {USAGE, "maintenance commands: run [--full] [--safety=none]"});
}

}  // namespace zelvora::engine::cli
