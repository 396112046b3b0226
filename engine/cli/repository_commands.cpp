// repository create | connect | disconnect | status
#include <nlohmann/json.hpp>

#include "engine/cli/command_line.h"
#include "engine/cli/storage_args.h"
#include "engine/storage/s3_storage.h"

namespace zelvora::engine::cli {
namespace {

// The Connection is taken by value and completed with the repository's unique id and the current
// host and user before it is written. Nothing is printed unless the write succeeds.
int connectConfig(Context& ctx, Connection c, const FormatInfo& format) {
  c.uniqueID = format.uniqueID;
  c.hostname = currentHost();
  c.username = currentUser();
  if (auto r = writeConnection(ctx.configFile, c); !r) return reportError(ctx, r.error());
  printLine(ctx.streams.out, "Connected to repository.");
  return 0;
}

int createOrConnect(Context& ctx, bool create) {
  if (auto r = allowOnly(ctx.args, {"path", "description", "bucket", "endpoint", "region", "prefix", "access-key",
                                    "secret-access-key", "session-token", "disable-tls"});
      !r)
    return reportError(ctx, r.error());
  // Index 2 is the storage kind: in "repository create filesystem --path=…" words[2] is
  // "filesystem", and any further word is refused there.
  auto named = storageFromArguments(ctx, 2);
  if (!named) return reportError(ctx, named.error());
  // The password is required before storage is touched, so a missing password fails without any
  // network or disk access.
  if (auto r = requirePassword(ctx); !r) return reportError(ctx, r.error());
  Storage& storage = *named->storage;
  // Only S3 storage gets this early access check; folder storage goes straight on to create or
  // open.
  if (auto* s3 = dynamic_cast<S3Storage*>(&storage)) {
    // Wrong credentials, a missing bucket or no connection: say so before
    // anything else is tried.
    if (auto r = s3->checkAccess(); !r) return reportError(ctx, r.error());
  }
  if (create) {
    // Create uses default key-derivation parameters, then connects at once, so a successful create
    // also leaves the configuration connected.
    auto format = Repository::create(storage, ctx.password, KdfParams{});
    if (!format) return reportError(ctx, format.error());
    printLine(ctx.streams.out, "Initialized repository " + format->uniqueID + " in " + storage.describe("") + ".");
    return connectConfig(ctx, std::move(named->connection), *format);
  }
  // The configuration is written only after open succeeds, so a failed connect leaves the existing
  // connection file as it was.
  auto repo = Repository::open(storage, ctx.password);
  if (!repo) return reportError(ctx, repo.error());
  return connectConfig(ctx, std::move(named->connection), (*repo)->format());
}

int status(Context& ctx) {
  if (auto r = allowOnly(ctx.args, {"json"}); !r) return reportError(ctx, r.error());
  auto connection = readConnection(ctx.configFile);
  if (!connection) return reportError(ctx, connection.error());
  const bool s3 = connection->storageType == "s3";
  FormatInfo format;
  // With S3 and no secret key, nothing is read from storage: the unique id comes from the saved
  // connection and the format version is the engine's own constant. The kdf fields keep
  // FormatInfo's initial values.
  if (s3 && ctx.s3SecretKey.empty()) {
    // Without the secret key the service cannot be asked; the connection
    // still says what the repository is.
    format.uniqueID = connection->uniqueID;
    format.formatVersion = FORMAT_VERSION;
  } else {
    auto storage = openStorage(ctx, *connection);
    if (!storage) return reportError(ctx, storage.error());
    auto read = Repository::readFormat(**storage);
    if (!read) return reportError(ctx, read.error());
    // The identity check runs only when the connection recorded a unique id; an empty one skips
    // it, and the id read from storage is shown as it is.
    if (!connection->uniqueID.empty() && read->uniqueID != connection->uniqueID)
      return reportError(ctx, {CORRUPT, "the repository at " + (*storage)->describe("") +
                                            " is not the one this configuration was connected to"});
    format = std::move(*read);
  }
  // For S3 the record is replaced whole, so it holds bucket, endpoint, region, prefix and the TLS
  // flag but not the access key.
  nlohmann::json storageConfig = {{"path", connection->path}};
  if (s3)
    storageConfig = {{"bucket", connection->bucket}, {"endpoint", connection->endpoint},
                     {"region", connection->region}, {"prefix", connection->prefix},
                     {"doNotUseTLS", connection->disableTls}};
  // contentFormat, objectFormat and the key-derivation algorithm are fixed strings here; only the
  // unique id, format version and the kdf limits come from the repository's format.
  nlohmann::json record = {
      {"configFile", ctx.configFile.string()},
      {"storage", {{"type", connection->storageType}, {"config", storageConfig}}},
      {"uniqueID", format.uniqueID},
      {"description", describeConnection(*connection)},
      {"hostname", connection->hostname},
      {"username", connection->username},
      {"formatVersion", std::to_string(format.formatVersion)},
      {"contentFormat",
       {{"hash", "HMAC-SHA256"}, {"encryption", "AES256-GCM"}, {"compression", "zstd"}}},
      {"objectFormat", {{"splitter", "FastCDC-1M"}}},
      {"keyDerivation", {{"algorithm", "argon2id"}, {"opsLimit", format.kdf.opsLimit},
                         {"memLimit", format.kdf.memLimit}}},
  };
  if (ctx.args.has("json")) {
    // With the replace error handler, invalid UTF-8 in a path or description is substituted in the
    // output instead of making dump throw.
    printLine(ctx.streams.out, record.dump(2, ' ', false, nlohmann::json::error_handler_t::replace));
    return 0;
  }
  printLine(ctx.streams.out, "Config file:         " + ctx.configFile.string());
  printLine(ctx.streams.out, "Description:         " + describeConnection(*connection));
  printLine(ctx.streams.out, "Storage type:        " + connection->storageType);
  printLine(ctx.streams.out, "Unique ID:           " + format.uniqueID);
  printLine(ctx.streams.out, "Format version:      " + std::to_string(format.formatVersion));
  printLine(ctx.streams.out, "Encryption:          AES256-GCM, HMAC-SHA256 ids, zstd");
  return 0;
}

}  // namespace

int repositoryCommand(Context& ctx) {
  const std::string verb = ctx.args.words.size() > 1 ? ctx.args.words[1] : "";
  if (verb == "create") return createOrConnect(ctx, true);
  if (verb == "connect") return createOrConnect(ctx, false);
  if (verb == "status") return status(ctx);
  // sync-to and verify-target share syncCommand; the flag is true only for verify-target.
  if (verb == "sync-to") return syncCommand(ctx, false);
  if (verb == "verify-target") return syncCommand(ctx, true);
  if (verb == "disconnect") {
    // An empty allow list means disconnect takes no flags at all.
    if (auto r = allowOnly(ctx.args, {}); !r) return reportError(ctx, r.error());
    if (auto r = removeConnection(ctx.configFile); !r) return reportError(ctx, r.error());
    printLine(ctx.streams.out, "Disconnected from repository.");
    return 0;
  }
  return reportError(ctx, {USAGE, "repository commands: create, connect, disconnect, status, sync-to, verify-target"});
}

}  // namespace zelvora::engine::cli
