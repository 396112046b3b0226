// repository create | connect | disconnect | status
#include <nlohmann/json.hpp>

#include "engine/cli/command_line.h"

namespace zelvora::engine::cli {
namespace {

// The s3 arguments are understood so that the refusal can be precise; their
// values (a secret key among them) are never echoed.
int refuseBackend(Context& ctx, const std::string& backend) {
  if (backend == "s3")
    return reportError(ctx, {UNSUPPORTED, "s3 storage is not supported by this engine; it keeps repositories in "
                                          "folders (use: repository create filesystem --path=FOLDER)"});
  if (backend.empty()) return reportError(ctx, {USAGE, "name a storage: filesystem --path=FOLDER"});
  return reportError(ctx, {UNSUPPORTED, "storage \"" + backend + "\" is not supported; use filesystem --path=FOLDER"});
}

Result<std::filesystem::path> repositoryPath(const Context& ctx) {
  auto path = ctx.args.value("path");
  if (!path || path->empty()) return fail(USAGE, "filesystem storage needs --path=FOLDER");
  return std::filesystem::absolute(*path).lexically_normal();
}

int connectConfig(Context& ctx, const std::filesystem::path& path, const FormatInfo& format) {
  Connection c;
  c.path = path.string();
  c.uniqueID = format.uniqueID;
  c.hostname = currentHost();
  c.username = currentUser();
  if (auto r = writeConnection(ctx.configFile, c); !r) return reportError(ctx, r.error());
  printLine(ctx.streams.out, "Connected to repository.");
  return 0;
}

int createOrConnect(Context& ctx, bool create) {
  const std::string backend = ctx.args.words.size() > 2 ? ctx.args.words[2] : "";
  if (backend != "filesystem") {
    if (auto r = allowOnly(ctx.args, {"bucket", "endpoint", "region", "prefix", "access-key", "secret-access-key",
                                      "session-token", "disable-tls", "path", "description"});
        !r)
      return reportError(ctx, r.error());
    return refuseBackend(ctx, backend);
  }
  if (auto r = allowOnly(ctx.args, {"path", "description"}); !r) return reportError(ctx, r.error());
  if (ctx.args.words.size() > 3) return reportError(ctx, {USAGE, "unexpected argument \"" + ctx.args.words[3] + "\""});
  if (auto r = requirePassword(ctx); !r) return reportError(ctx, r.error());
  auto path = repositoryPath(ctx);
  if (!path) return reportError(ctx, path.error());
  FolderStorage storage(*path);
  if (create) {
    auto format = Repository::create(storage, ctx.password, KdfParams{});
    if (!format) return reportError(ctx, format.error());
    printLine(ctx.streams.out, "Initialized repository " + format->uniqueID + " in " + path->string() + ".");
    return connectConfig(ctx, *path, *format);
  }
  auto repo = Repository::open(storage, ctx.password);
  if (!repo) return reportError(ctx, repo.error());
  return connectConfig(ctx, *path, (*repo)->format());
}

int status(Context& ctx) {
  if (auto r = allowOnly(ctx.args, {"json"}); !r) return reportError(ctx, r.error());
  auto connection = readConnection(ctx.configFile);
  if (!connection) return reportError(ctx, connection.error());
  FolderStorage storage(connection->path);
  auto format = Repository::readFormat(storage);
  if (!format) return reportError(ctx, format.error());
  if (!connection->uniqueID.empty() && format->uniqueID != connection->uniqueID)
    return reportError(ctx, {CORRUPT, "the repository at " + connection->path +
                                          " is not the one this configuration was connected to"});
  nlohmann::json record = {
      {"configFile", ctx.configFile.string()},
      {"storage", {{"type", "filesystem"}, {"config", {{"path", connection->path}}}}},
      {"uniqueID", format->uniqueID},
      {"description", "Repository in Filesystem: " + connection->path},
      {"hostname", connection->hostname},
      {"username", connection->username},
      {"formatVersion", std::to_string(format->formatVersion)},
      {"contentFormat",
       {{"hash", "HMAC-SHA256"}, {"encryption", "AES256-GCM"}, {"compression", "zstd"}}},
      {"objectFormat", {{"splitter", "FastCDC-1M"}}},
      {"keyDerivation", {{"algorithm", "argon2id"}, {"opsLimit", format->kdf.opsLimit},
                         {"memLimit", format->kdf.memLimit}}},
  };
  if (ctx.args.has("json")) {
    printLine(ctx.streams.out, record.dump(2, ' ', false, nlohmann::json::error_handler_t::replace));
    return 0;
  }
  printLine(ctx.streams.out, "Config file:         " + ctx.configFile.string());
  printLine(ctx.streams.out, "Description:         Repository in Filesystem: " + connection->path);
  printLine(ctx.streams.out, "Storage type:        filesystem");
  printLine(ctx.streams.out, "Unique ID:           " + format->uniqueID);
  printLine(ctx.streams.out, "Format version:      " + std::to_string(format->formatVersion));
  printLine(ctx.streams.out, "Encryption:          AES256-GCM, HMAC-SHA256 ids, zstd");
  return 0;
}

}  // namespace

int repositoryCommand(Context& ctx) {
  const std::string verb = ctx.args.words.size() > 1 ? ctx.args.words[1] : "";
  if (verb == "create") return createOrConnect(ctx, true);
  if (verb == "connect") return createOrConnect(ctx, false);
  if (verb == "status") return status(ctx);
  if (verb == "disconnect") {
    if (auto r = allowOnly(ctx.args, {}); !r) return reportError(ctx, r.error());
    if (auto r = removeConnection(ctx.configFile); !r) return reportError(ctx, r.error());
    printLine(ctx.streams.out, "Disconnected from repository.");
    return 0;
  }
  return reportError(ctx, {USAGE, "repository commands: create, connect, disconnect, status"});
}

}  // namespace zelvora::engine::cli
