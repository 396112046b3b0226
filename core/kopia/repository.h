// Repository commands of the engine bridge: each is one fixed kopia command
// line run through a KopiaExecutor. Every command line starts with
// "--config-file" and the account's configuration file as two arguments; the
// repository password reaches kopia only as KOPIA_PASSWORD.
//
// The bridge knows nothing about accounts or file locations (core/vault
// decides those) and neither reads nor writes kopia's own files.
//
// Thread safety: free functions over a const executor; callable from any
// worker thread. Each blocks until kopia exits.
#pragma once

#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/secret_bytes.h"
#include "core/kopia/executor.h"
#include "core/kopia/kopia_error.h"

namespace zelvora::kopia {

// Environment variable that carries an S3 secret access key to kopia.
inline constexpr const char* S3_SECRET_ACCESS_KEY_ENV = "AWS_SECRET_ACCESS_KEY";

// Where a repository lives. `type` selects the fields that matter:
// "filesystem" uses `path`; "s3" uses the S3 fields. The commands take the
// record as it is; checking user input against the record's rules is the
// caller's job.
struct KopiaRepoConfig {
  std::string type;  // "filesystem" or "s3"
  // filesystem: the folder that holds the repository (kopia creates the folder
  // itself, but not its parents)
  std::string path;
  // s3
  std::string bucket;
  std::string endpoint;  // empty: kopia's default endpoint
  std::string region;    // empty: not passed
  std::string prefix;    // empty: not passed
  std::string accessKeyId;
  base::SecretBytes secretAccessKey;
  bool disableTls = false;

  static KopiaRepoConfig filesystem(std::string folder) {
    KopiaRepoConfig c;
    c.type = "filesystem";
    c.path = std::move(folder);
    return c;
  }
};

// The back end's part of a create or connect command line, and the secret
// environment entries that go with it.
struct BackendArgs {
  std::vector<std::string> args;
  std::map<std::string, const base::SecretBytes*> secretEnv;  // points into the config
};

// "filesystem", "--path=<path>"; or "s3", "--bucket=…", optional "--endpoint=…",
// "--region=…", "--prefix=…", "--access-key=…", optional "--disable-tls". The
// S3 secret access key never stands on the command line: it travels as
// AWS_SECRET_ACCESS_KEY in the child's environment, which kopia reads in place
// of --secret-access-key. Fails with KOPIA_INVALID_ARG ("Desteklenmeyen Kopia
// backend tipi") for any other type.
std::expected<BackendArgs, KopiaError> buildBackendArgs(const KopiaRepoConfig& config);

// Parses kopia's JSON output. `command` labels the messages ("repository
// status"). Fails with KOPIA_PARSE_ERROR when the output is empty or blank
// ("Kopia <command> boş JSON çıktı verdi") or not JSON ("Kopia <command> JSON
// parse hatası: …", carrying the untrimmed output and the parser's message).
std::expected<nlohmann::json, KopiaError> parseKopiaJson(std::string_view stdoutText, std::string_view command);

struct KopiaRepoInput {
  std::string configFile;                       // absolute path of kopia's configuration file
  const base::SecretBytes* password = nullptr;  // repository password; not owned
  const KopiaRepoConfig* config = nullptr;        // back end; not owned
};

// `repository create`: creates the repository and connects the configuration
// file to it. Fails with KOPIA_REPO_INIT_FAILED ("Repository oluşturulamadı:
// <inner message>", exit code and streams copied, the run's error as cause),
// or KOPIA_INVALID_ARG for a bad back end before anything runs.
std::expected<void, KopiaError> createRepository(const KopiaExecutor& executor, const KopiaRepoInput& input);

// `repository connect`: connects the configuration file to an existing
// repository. Fails with KOPIA_REPO_OPEN_FAILED ("Repository açılamadı: …") or
// KOPIA_INVALID_ARG.
std::expected<void, KopiaError> connectRepository(const KopiaExecutor& executor, const KopiaRepoInput& input);

// `repository disconnect`: forgets the connection recorded in the
// configuration file; the repository's data is untouched. No password is
// passed. The run's KOPIA_EXEC_FAILED reaches the caller unchanged.
std::expected<void, KopiaError> disconnectRepository(const KopiaExecutor& executor, const std::string& configFile);

// `repository status --json`: the status record validated against
// records::kopiaRepositoryStatusSchema, fields kopia adds beyond the known
// ones included. No password is passed. Fails with the run's
// KOPIA_EXEC_FAILED unchanged, or KOPIA_PARSE_ERROR.
std::expected<nlohmann::json, KopiaError> repositoryStatus(const KopiaExecutor& executor,
                                                           const std::string& configFile);

}  // namespace zelvora::kopia
