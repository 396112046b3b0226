// The engine's command line, kopia's subset that Zelvora uses:
//
//   [--config-file PATH] repository create filesystem --path=P
//   [--config-file PATH] repository connect filesystem --path=P
//   [--config-file PATH] repository create|connect s3 --bucket=B [--endpoint=HOST[:PORT]] [--region=R]
//                        [--prefix=P] --access-key=ID [--disable-tls]
//   [--config-file PATH] repository sync-to (s3 …|filesystem --path=P) [--delete] [--parallel=N] [--json]
//   [--config-file PATH] repository verify-target (s3 …|filesystem --path=P) [--json]
//   [--config-file PATH] repository disconnect
//   [--config-file PATH] repository status [--json]
//   [--config-file PATH] snapshot create SOURCE [--description=D] [--tags=k:v]… [--json]
//   [--config-file PATH] snapshot list [SOURCE] [--json]
//   [--config-file PATH] snapshot restore ID[/PATH] TARGET [--on-conflict=overwrite|rename|skip] [--json]
//   [--config-file PATH] snapshot restore ID/PATH ID/PATH… FOLDER [--on-conflict=…] [--json]
//   [--config-file PATH] snapshot verify [ID…]
//   [--config-file PATH] snapshot delete ID… [--dry-run] [--json]
//   [--config-file PATH] snapshot expire [SOURCE…] [--dry-run] [--json]
//   [--config-file PATH] policy set (SOURCE|--global) [--keep-latest=N] [--keep-hourly=N] [--keep-daily=N]
//                        [--keep-weekly=N] [--keep-monthly=N] [--keep-annual=N]
//   [--config-file PATH] policy show (SOURCE|--global) [--json]
//   [--config-file PATH] maintenance run [--full] [--safety=full|none] [--json]
//   [--config-file PATH] ls ID[/PATH] [--offset=N] [--limit=N] [--json]
//   [--config-file PATH] find ID[/PATH] PATTERN [--limit=N] [--json]
//   [--config-file PATH] diff ID1[/PATH] ID2[/PATH] [--json]
//
// Browsing, restore of parts and their JSON records: engine/README.md.
//
// The repository password comes only from KOPIA_PASSWORD, the S3 secret key
// only from AWS_SECRET_ACCESS_KEY. Exit status is 0
// exactly on success and 1 on any failure; each error is one line on
// standard error ("ERROR: <message> [<CODE>]", the code from error.h), and
// no secret is ever printed. Progress goes
// to standard error, results to standard output.
//
// Called once per process from main().
#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "base/secret_bytes.h"
#include "engine/cli/arguments.h"
#include "engine/cli/config_file.h"
#include "engine/repo/repository.h"
#include "engine/storage/folder_storage.h"

namespace zelvora::engine::cli {

struct Streams {
  std::FILE* out;
  std::FILE* err;
};

// `argv` without the program name. `password` is the content of
// KOPIA_PASSWORD, `s3SecretKey` that of AWS_SECRET_ACCESS_KEY (empty when
// unset).
int runCommandLine(const std::vector<std::string>& argv, base::SecretBytes password, Streams streams,
                   base::SecretBytes s3SecretKey = {});

// Commands; each returns the exit status and prints its own output.
struct Context {
  Arguments args;
  std::filesystem::path configFile;
  base::SecretBytes password;
  Streams streams;
  base::SecretBytes s3SecretKey;
};
int repositoryCommand(Context& ctx);
int snapshotCommand(Context& ctx);
int forgetCommand(Context& ctx, const std::string& verb);  // snapshot delete | expire
int policyCommand(Context& ctx);
int maintenanceCommand(Context& ctx);
int restoreCommand(Context& ctx);  // snapshot restore
int syncCommand(Context& ctx, bool checkOnly);  // repository sync-to | verify-target
int lsCommand(Context& ctx);
int findCommand(Context& ctx);
int diffCommand(Context& ctx);

// The repository the configuration file is connected to, opened with the
// password. PASSWORD_MISSING, NOT_CONNECTED, WRONG_PASSWORD as they arise.
struct Opened {
  Connection connection;
  std::unique_ptr<Storage> storage;
  std::unique_ptr<Repository> repo;
};
Result<Opened> openConnected(const Context& ctx);
Result<void> requirePassword(const Context& ctx);
std::string currentHost();
std::string currentUser();
unsigned workerCount(const Context& ctx);

// One "WARNING:" line per repository file that was skipped as damaged.
void warnDamaged(const Context& ctx, const Repository& repo);

// Prints "ERROR: <message> [<CODE>]" as one line and returns 1.
int reportError(const Context& ctx, const EngineError& error);
void printLine(std::FILE* stream, const std::string& text);
// Indented JSON; text that is not UTF-8 shows as U+FFFD.
std::string dumpJson(const nlohmann::json& j);
std::FILE* progressStream(const Context& ctx);  // null under --no-progress
double secondsSince(std::chrono::steady_clock::time_point start);

}  // namespace zelvora::engine::cli
