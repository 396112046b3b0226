/*
 * Turns an argument list into one engine command and provides the helpers that the commands share.
 * runCommandLine parses the arguments and handles version, help and a refused --password itself.
 * It then resolves the configuration file to an absolute path and dispatches on the first word to
 * a command that receives the filled Context. Commands call openConnected to get a storage and
 * repository checked against the connection file. They report failures through reportError, which
 * writes one line to standard error and yields exit status 1.
 */
#include "engine/cli/command_line.h"

#include <algorithm>

#include <pwd.h>
#include <unistd.h>

#include "engine/cli/storage_args.h"
#include "engine/ops/parallel.h"

namespace zelvora::engine::cli {
namespace {

constexpr const char* USAGE_TEXT =
    "usage: kopia [--config-file=PATH] repository create|connect filesystem --path=P | repository "
    "create|connect s3 --bucket=B [--endpoint=HOST[:PORT]] [--region=R] [--prefix=P] --access-key=ID "
    "[--disable-tls] | repository sync-to s3 ...|filesystem --path=P [--delete] [--json] | repository "
    "verify-target s3 ...|filesystem --path=P [--json] | repository disconnect | repository status [--json] | snapshot create SOURCE | snapshot list [SOURCE] [--json] | "
    "snapshot restore ID[/PATH]... TARGET [--on-conflict=overwrite|rename|skip] [--json] | snapshot verify [ID] | snapshot verify ID[/PATH]... --target=DIR | "
    "snapshot delete ID... [--dry-run] | snapshot expire [SOURCE...] [--dry-run] | policy set SOURCE|--global "
    "--keep-latest=N ... | policy show SOURCE|--global | maintenance run [--full] [--safety=none] | ls ID[/PATH] "
    "[--offset=N] [--limit=N] [--json] | find ID[/PATH] PATTERN [--limit=N] [--json] | diff ID1[/PATH] "
    "ID2[/PATH] [--json]";

// Newlines and carriage returns become spaces, so text from file names or errors keeps each ERROR
// or WARNING line to one line; "bad\nname" prints as "bad name".
std::string oneLine(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  std::replace(text.begin(), text.end(), '\r', ' ');
  return text;
}

}  // namespace

std::string currentHost() {
  char name[256] = {};
  // The buffer starts zeroed and gethostname gets one byte less than its size, so the name stays
  // NUL-terminated even when truncated; a failed call yields "localhost".
  if (::gethostname(name, sizeof name - 1) != 0) return "localhost";
  return name;
}

std::string currentUser() {
  // The effective user's password-database entry wins, $USER is the fallback, and "user" is
  // returned when neither gives a name.
  if (passwd* pw = ::getpwuid(::geteuid()); pw != nullptr && pw->pw_name != nullptr) return pw->pw_name;
  if (const char* user = std::getenv("USER"); user != nullptr) return user;
  return "user";
}

unsigned workerCount(const Context& ctx) {
  // --parallel counts only when atoi gives 1 to 64; "0", "65" or text such as "many" (atoi yields
  // 0) fall back to defaultWorkers().
  if (auto p = ctx.args.value("parallel")) {
    int n = std::atoi(p->c_str());
    if (n >= 1 && n <= 64) return static_cast<unsigned>(n);
  }
  return defaultWorkers();
}

Result<void> requirePassword(const Context& ctx) {
  if (ctx.password.empty())
    return fail(PASSWORD_MISSING, "KOPIA_PASSWORD is not set; the repository password is read from it only");
  return {};
}

Result<Opened> openConnected(const Context& ctx) {
  // The connection file is read before the password is checked, so an unconnected configuration
  // reports NOT_CONNECTED even without KOPIA_PASSWORD.
  auto connection = readConnection(ctx.configFile);
  if (!connection) return std::unexpected(connection.error());
  if (auto r = requirePassword(ctx); !r) return std::unexpected(r.error());
  Opened opened;
  opened.connection = std::move(*connection);
  auto storage = openStorage(ctx, opened.connection);
  if (!storage) return std::unexpected(storage.error());
  opened.storage = std::move(*storage);
  auto repo = Repository::open(*opened.storage, ctx.password);
  if (!repo) return std::unexpected(repo.error());
  // A connection recorded without a uniqueID skips this check; otherwise a repository whose format
  // carries another uniqueID is refused instead of used.
  if (!opened.connection.uniqueID.empty() && (*repo)->format().uniqueID != opened.connection.uniqueID)
    return fail(CORRUPT, "the repository at " + opened.storage->describe("") +
                             " is not the one this configuration was connected to; connect again");
  opened.repo = std::move(*repo);
  return opened;
}

void printLine(std::FILE* stream, const std::string& text) {
  std::fputs((text + "\n").c_str(), stream);
  // Flushing after each line keeps progress and results in the order they were produced when both
  // streams share one terminal or pipe.
  std::fflush(stream);
}

std::string dumpJson(const nlohmann::json& j) {
  // The replace handler substitutes invalid UTF-8 instead of throwing, so a file name with
  // arbitrary bytes cannot abort JSON output.
  return j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::FILE* progressStream(const Context& ctx) { return ctx.args.has("no-progress") ? nullptr : ctx.streams.err; }

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void warnDamaged(const Context& ctx, const Repository& repo) {
  for (const auto& d : repo.damagedFiles()) printLine(ctx.streams.err, "WARNING: skipped " + oneLine(d.reason));
}

int reportError(const Context& ctx, const EngineError& error) {
  // The stable code ends the line, so a caller can tell refusals apart
  // without parsing the message.
  printLine(ctx.streams.err, "ERROR: " + oneLine(error.message) + " [" + error.code + "]");
  return 1;
}

int runCommandLine(const std::vector<std::string>& argv, base::SecretBytes password, Streams streams,
                   base::SecretBytes s3SecretKey) {
  // Arguments and configuration file stay empty until parsed; the early reportError calls below
  // need only the streams.
  Context ctx{{}, {}, std::move(password), streams, std::move(s3SecretKey)};
  auto args = parseArguments(argv);
  if (!args) return reportError(ctx, args.error());
  ctx.args = std::move(*args);
  if (ctx.args.has("version")) {
    printLine(streams.out, std::string("zelvora-engine ") + ZELVORA_VERSION + " (kopia-compatible)");
    return 0;
  }
  if (ctx.args.has("password"))
    return reportError(ctx, {USAGE, "the repository password is read from KOPIA_PASSWORD only, never from the "
                                    "command line"});
  // No command word at all prints the usage on standard error with status 1; an explicit --help
  // prints it on standard output with status 0.
  if (ctx.args.has("help") || ctx.args.words.empty()) {
    printLine(ctx.args.has("help") ? streams.out : streams.err, USAGE_TEXT);
    return ctx.args.has("help") ? 0 : 1;
  }
  auto config = ctx.args.value("config-file");
  ctx.configFile = config ? std::filesystem::path(*config) : defaultConfigFile();
  if (ctx.configFile.empty()) return reportError(ctx, {USAGE, "--config-file needs a path"});
  // Made absolute once here, so a relative --config-file names the same file for every later read,
  // write or removal.
  ctx.configFile = std::filesystem::absolute(ctx.configFile);

  const std::string& group = ctx.args.words[0];
  if (group == "repository" || group == "repo") return repositoryCommand(ctx);
  if (group == "snapshot" || group == "snap") return snapshotCommand(ctx);
  if (group == "policy") return policyCommand(ctx);
  if (group == "maintenance") return maintenanceCommand(ctx);
  if (group == "ls" || group == "list") return lsCommand(ctx);
  if (group == "find") return findCommand(ctx);
  if (group == "diff") return diffCommand(ctx);
  return reportError(ctx, {USAGE, "unknown command \"" + oneLine(group) + "\"; " + USAGE_TEXT});
}

}  // namespace zelvora::engine::cli
