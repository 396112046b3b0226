/*
 * Builds a storage backend either from command-line flags or from a saved Connection.
 * storageFromArguments validates the flags for the filesystem or s3 kind and returns the storage
 * together with the Connection to be saved. openStorage rebuilds a backend from a saved
 * Connection. Both S3 paths go through s3Storage, which refuses to build anything without the
 * secret key held in the context, so S3 storage can only be built when the context holds the key.
 */
#include "engine/cli/storage_args.h"

#include <algorithm>

#include "engine/storage/s3_storage.h"

namespace zelvora::engine::cli {
namespace {

Result<void> requireSecretKey(const Context& ctx) {
  if (ctx.s3SecretKey.empty())
    return fail(CREDENTIALS_MISSING,
                "AWS_SECRET_ACCESS_KEY is not set; the S3 secret key is read from it only, never from the command line");
  return {};
}

Result<std::unique_ptr<Storage>> s3Storage(const Context& ctx, const Connection& c) {
  if (auto r = requireSecretKey(ctx); !r) return std::unexpected(r.error());
  S3Location location;
  // An empty endpoint or region leaves S3Location's own default in place rather than setting an
  // empty string.
  if (!c.endpoint.empty()) location.endpoint = c.endpoint;
  location.bucket = c.bucket;
  if (!c.region.empty()) location.region = c.region;
  location.prefix = c.prefix;
  location.accessKey = c.accessKey;
  location.disableTls = c.disableTls;
  S3Tuning tuning;
  // At least eight connections, otherwise two more than the workers: 4 workers give 8, 10 workers
  // give 12.
  tuning.maxConnections = std::max(8u, workerCount(ctx) + 2);
  return std::make_unique<S3Storage>(std::move(location), ctx.s3SecretKey.clone(), tuning);
}

// Rejects bytes below 0x20 and DEL (0x7f); bytes from 0x80 up pass, so UTF-8 text is accepted.
bool plainText(const std::string& text) {
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7f) return false;
  return true;
}

}  // namespace

Result<NamedStorage> storageFromArguments(const Context& ctx, std::size_t index) {
  // `index` is where the storage kind sits; any word after it is refused, and a missing kind
  // becomes "".
  const std::string kind = ctx.args.words.size() > index ? ctx.args.words[index] : "";
  if (ctx.args.words.size() > index + 1)
    return fail(USAGE, "unexpected argument \"" + ctx.args.words[index + 1] + "\"");
  NamedStorage named;
  if (kind == "filesystem") {
    auto path = ctx.args.value("path");
    if (!path || path->empty()) return fail(USAGE, "filesystem storage needs --path=FOLDER");
    named.connection.storageType = "filesystem";
    // The path is stored absolute and normalized, so the saved connection does not depend on the
    // directory the command ran from.
    named.connection.path = std::filesystem::absolute(*path).lexically_normal().string();
    named.storage = std::make_unique<FolderStorage>(named.connection.path);
    return named;
  }
  if (kind == "s3") {
    // --secret-access-key passes the allowed-flags check in createOrConnect only to be refused
    // here with a message that names the environment variable.
    if (ctx.args.has("secret-access-key"))
      return fail(USAGE, "the S3 secret key is read from AWS_SECRET_ACCESS_KEY only, never from the command line; "
                         "--secret-access-key is refused");
    if (ctx.args.has("session-token")) return fail(UNSUPPORTED, "S3 session tokens are not supported");
    Connection& c = named.connection;
    c.storageType = "s3";
    c.bucket = ctx.args.value("bucket").value_or("");
    c.endpoint = ctx.args.value("endpoint").value_or("");
    c.region = ctx.args.value("region").value_or("");
    c.prefix = ctx.args.value("prefix").value_or("");
    c.accessKey = ctx.args.value("access-key").value_or("");
    c.disableTls = ctx.args.has("disable-tls");
    if (c.bucket.empty()) return fail(USAGE, "s3 storage needs --bucket=NAME");
    if (c.accessKey.empty()) return fail(USAGE, "s3 storage needs --access-key=ID");
    if (c.endpoint.find("://") != std::string::npos || c.endpoint.find('/') != std::string::npos)
      return fail(USAGE, "--endpoint takes HOST or HOST:PORT without a scheme or path (plain http: --disable-tls)");
    if (c.bucket.find('/') != std::string::npos || !plainText(c.bucket) || !plainText(c.endpoint) ||
        !plainText(c.region) || !plainText(c.prefix) || !plainText(c.accessKey))
      return fail(USAGE, "the s3 arguments may not hold control characters, and the bucket no \"/\"");
    auto storage = s3Storage(ctx, c);
    if (!storage) return std::unexpected(storage.error());
    named.storage = std::move(*storage);
    return named;
  }
  if (kind.empty()) return fail(USAGE, "name a storage: filesystem --path=FOLDER or s3 --bucket=NAME …");
  return fail(UNSUPPORTED, "storage \"" + kind + "\" is not supported; use filesystem --path=FOLDER or s3 --bucket=NAME");
}

Result<std::unique_ptr<Storage>> openStorage(const Context& ctx, const Connection& connection) {
  // A folder connection is rebuilt without further checks; the path is used as saved.
  if (connection.storageType == "filesystem") return std::make_unique<FolderStorage>(connection.path);
  if (connection.storageType == "s3") return s3Storage(ctx, connection);
  return fail(UNSUPPORTED, "storage type " + connection.storageType + " is not supported by this engine");
}

}  // namespace zelvora::engine::cli
