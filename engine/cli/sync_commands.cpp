// repository sync-to | verify-target: the connected repository's second home.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>

#include "base/clock.h"
#include "engine/cli/command_line.h"
#include "engine/cli/storage_args.h"
#include "engine/ops/sync.h"
#include "engine/storage/s3_storage.h"

namespace zelvora::engine::cli {
namespace {

// 8 Tbit/s: far above any link, low enough that the arithmetic stays exact.
constexpr std::uint64_t MAX_UPLOAD_SPEED = 1'000'000'000'000;

int printCheck(Context& ctx, const Storage& target, const TargetCheck& check) {
  if (ctx.args.has("json")) {
    printLine(ctx.streams.out, dumpJson({{"target", target.describe("")},
                                         {"snapshots", check.snapshots},
                                         {"objectsChecked", check.objectsChecked},
                                         {"missing", check.missing},
                                         {"different", check.different},
                                         {"complete", check.complete()}}));
  } else {
    for (const auto& name : check.missing) printLine(ctx.streams.out, "missing: " + name);
    for (const auto& name : check.different) printLine(ctx.streams.out, "different: " + name);
    printLine(ctx.streams.out, std::to_string(check.objectsChecked) + " objects checked for " +
                                   std::to_string(check.snapshots) + " snapshots.");
  }
  if (check.complete()) return 0;
  return reportError(ctx, {TARGET_INCOMPLETE, target.describe("") + " lacks " +
                                                  std::to_string(check.missing.size() + check.different.size()) +
                                                  " of the objects the snapshots need; run repository sync-to"});
}

}  // namespace

int syncCommand(Context& ctx, bool checkOnly) {
  if (checkOnly) {
    if (auto r = allowOnly(ctx.args, {"path", "bucket", "endpoint", "region", "prefix", "access-key",
                                      "secret-access-key", "session-token", "disable-tls", "json"});
        !r)
      return reportError(ctx, r.error());
  } else if (auto r = allowOnly(ctx.args, {"path", "bucket", "endpoint", "region", "prefix", "access-key",
                                           "secret-access-key", "session-token", "disable-tls", "json", "delete",
                                           "parallel", "no-progress", "progress", "max-upload-speed"});
             !r) {
    return reportError(ctx, r.error());
  }
  auto target = storageFromArguments(ctx, 2);
  if (!target) return reportError(ctx, target.error());
  // Opening the local repository proves the password and that it is one.
  auto opened = openConnected(ctx);
  if (!opened) return reportError(ctx, opened.error());
  Storage& source = *opened->storage;
  Storage& destination = *target->storage;
  if (source.describe("") == destination.describe(""))
    return reportError(ctx, {USAGE, "the target is the connected repository itself"});
  if (auto* s3 = dynamic_cast<S3Storage*>(&destination)) {
    if (auto r = s3->checkAccess(); !r) return reportError(ctx, r.error());
  }
  if (checkOnly) {
    auto check = checkTarget(source, destination);
    if (!check) return reportError(ctx, check.error());
    return printCheck(ctx, destination, *check);
  }

  auto parallel = countFlag(ctx.args, "parallel", 4, 64);
  if (!parallel) return reportError(ctx, parallel.error());
  // Bytes per second for everything sent to the target together; 0: no limit.
  auto maxUploadSpeed = countFlag(ctx.args, "max-upload-speed", 0, MAX_UPLOAD_SPEED);
  if (!maxUploadSpeed) return reportError(ctx, maxUploadSpeed.error());
  static base::SystemClock clock;  // outlives the storages that pace on it
  std::shared_ptr<SendRate> sendRate;
  if (*maxUploadSpeed > 0) {
    sendRate = std::make_shared<SendRate>(clock, *maxUploadSpeed, SendRate::defaultBurst(*maxUploadSpeed));
    if (auto* s3 = dynamic_cast<S3Storage*>(&destination)) s3->paceUploads(sendRate);
  }
  const auto start = std::chrono::steady_clock::now();
  // No backup or maintenance changes the repository while it is copied.
  auto lock = source.lockExclusive(
      [&] { printLine(ctx.streams.err, "Waiting for a snapshot of this repository to finish..."); });
  if (!lock) return reportError(ctx, lock.error());
  Progress progress(progressStream(ctx));
  progress.setItemWord("objects");
  SyncOptions options;
  options.parallel = std::max<unsigned>(1, static_cast<unsigned>(*parallel));
  options.deleteExtra = ctx.args.has("delete");
  options.progress = &progress;
  if (sendRate && dynamic_cast<S3Storage*>(&destination) == nullptr) options.sendRate = sendRate.get();
  auto result = syncRepository(source, destination, options);
  if (!result) return reportError(ctx, result.error());
  const double seconds = secondsSince(start);
  if (ctx.args.has("json")) {
    printLine(ctx.streams.out, dumpJson({{"target", destination.describe("")},
                                         {"objectsCopied", result->objectsCopied},
                                         {"bytesCopied", result->bytesCopied},
                                         {"objectsSkipped", result->objectsSkipped},
                                         {"bytesSkipped", result->bytesSkipped},
                                         {"objectsDeleted", result->objectsDeleted},
                                         {"bytesDeleted", result->bytesDeleted},
                                         {"maxUploadSpeed", *maxUploadSpeed},
                                         {"seconds", seconds}}));
  } else {
    printLine(ctx.streams.out, "Copied " + std::to_string(result->objectsCopied) + " objects (" +
                                   formatSize(result->bytesCopied) + ") to " + destination.describe("") + ", " +
                                   std::to_string(result->objectsSkipped) + " already there" +
                                   (options.deleteExtra ? ", " + std::to_string(result->objectsDeleted) + " deleted"
                                                        : std::string()) +
                                   ".");
  }
  return 0;
}

}  // namespace zelvora::engine::cli
