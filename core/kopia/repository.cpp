/*
 * Builds kopia's repository command lines and runs them through a KopiaExecutor. commandLine puts
 * "--config-file" and the configuration path before every command. Create and connect share
 * runRepositoryCommand, which appends the back end's arguments from buildBackendArgs, passes the
 * password and the secret environment entries through KopiaExecOptions, and wraps a failure in a
 * code specific to the command. Disconnect and status return executor errors unchanged; status
 * also parses stdout with parseKopiaJson and checks it against the repository status schema.
 */
#include "core/kopia/repository.h"

#include <memory>

#include "base/text.h"
#include "records/kopia_output.h"

namespace zelvora::kopia {
namespace {

using base::trim;

// The configuration file is always the first two arguments, and `rest` follows in the given order.
std::vector<std::string> commandLine(const std::string& configFile, std::initializer_list<std::string_view> rest) {
  std::vector<std::string> args{"--config-file", configFile};
  for (const auto r : rest) {
    args.emplace_back(r);
  }
  return args;
}

// Runs `repository create|connect` and wraps a failed run in `wrapCode` with
// the message prefix, keeping the run's details and the run's error as cause.
std::expected<void, KopiaError> runRepositoryCommand(const KopiaExecutor& executor, const KopiaRepoInput& input,
                                                     std::string_view verb, const char* wrapCode,
                                                     std::string_view prefix) {
  // Checked first so that a null config fails with KOPIA_INVALID_ARG before any kopia process
  // starts.
  if (input.config == nullptr) {
    return std::unexpected(
        KopiaError::make(KOPIA_INVALID_ARG, "Kopia backend yapılandırması zorunlu"));
  }
  // An unsupported back end type also stops here, before the executor is called.
  auto backend = buildBackendArgs(*input.config);
  if (!backend) {
    return std::unexpected(backend.error());
  }
  auto args = commandLine(input.configFile, {"repository", verb});
  // The back end's arguments follow the verb: "repository create filesystem --path=…".
  args.insert(args.end(), backend->args.begin(), backend->args.end());

  KopiaExecOptions options;
  // The password travels only in the options, never in args. secretEnv holds pointers into
  // *input.config, so the config must outlive the run call.
  options.password = input.password;
  options.secretEnv = backend->secretEnv;
  auto ran = executor.run(args, options);
  if (ran) {
    return {};
  }
  KopiaError inner = std::move(ran.error());
  // outer copies the exit code and both streams so callers can see them without following the
  // cause. Its message is the prefix plus the inner message, for example "Repository
  // oluşturulamadı: Kopia sidecar başarısız: … (exit 1)".
  KopiaError outer{.code = wrapCode,
                   .message = std::string(prefix) + inner.message,
                   .exitCode = inner.exitCode,
                   .stdoutText = inner.stdoutText,
                   .stderrText = inner.stderrText,
                   .causeText = std::nullopt,
                   .cause = nullptr};
  // inner is moved into the cause only after its fields have been copied above; reversing this
  // order would copy moved-from strings.
  outer.cause = std::make_shared<const KopiaError>(std::move(inner));
  return std::unexpected(std::move(outer));
}

}  // namespace

std::expected<BackendArgs, KopiaError> buildBackendArgs(const KopiaRepoConfig& config) {
  BackendArgs out;
  // The type is compared exactly, and only "filesystem" and "s3" are accepted.
  if (config.type == "filesystem") {
    out.args = {"filesystem", "--path=" + config.path};
    return out;
  }
  if (config.type == "s3") {
    out.args = {"s3", "--bucket=" + config.bucket};
    // Empty optional S3 fields are left off the command line, so kopia applies its own defaults.
    if (!config.endpoint.empty()) {
      out.args.push_back("--endpoint=" + config.endpoint);
    }
    if (!config.region.empty()) {
      out.args.push_back("--region=" + config.region);
    }
    if (!config.prefix.empty()) {
      out.args.push_back("--prefix=" + config.prefix);
    }
    // The access key id is always passed, even when empty.
    out.args.push_back("--access-key=" + config.accessKeyId);
    // Only a pointer to the secret is stored, under AWS_SECRET_ACCESS_KEY, for the executor's
    // child environment. It points into config, which must therefore outlive the returned
    // BackendArgs.
    out.secretEnv[S3_SECRET_ACCESS_KEY_ENV] = &config.secretAccessKey;
    if (config.disableTls) {
      out.args.emplace_back("--disable-tls");
    }
    return out;
  }
  return std::unexpected(
      KopiaError::make(KOPIA_INVALID_ARG, "Desteklenmeyen Kopia backend tipi"));
}

std::expected<nlohmann::json, KopiaError> parseKopiaJson(std::string_view stdoutText, std::string_view command) {
  // Surrounding whitespace is dropped first, so output such as " \n\t\n" counts as empty.
  const std::string_view trimmed = trim(stdoutText);
  if (trimmed.empty()) {
    return std::unexpected(KopiaError::make(KOPIA_PARSE_ERROR, "Kopia " + std::string(command) + " boş JSON çıktı verdi"));
  }
  try {
    return nlohmann::json::parse(trimmed);
  } catch (const nlohmann::json::exception& e) {
    KopiaError err = KopiaError::make(KOPIA_PARSE_ERROR,
                                      "Kopia " + std::string(command) + " JSON parse hatası: " + e.what());
    // The error keeps the untrimmed output as kopia printed it, with the parser's message as
    // causeText.
    err.stdoutText = std::string(stdoutText);
    err.causeText = e.what();
    return std::unexpected(std::move(err));
  }
}

std::expected<void, KopiaError> createRepository(const KopiaExecutor& executor, const KopiaRepoInput& input) {
  return runRepositoryCommand(executor, input, "create", KOPIA_REPO_INIT_FAILED,
                              "Repository oluşturulamadı: ");
}

std::expected<void, KopiaError> connectRepository(const KopiaExecutor& executor, const KopiaRepoInput& input) {
  return runRepositoryCommand(executor, input, "connect", KOPIA_REPO_OPEN_FAILED,
                              "Repository açılamadı: ");
}

std::expected<void, KopiaError> disconnectRepository(const KopiaExecutor& executor, const std::string& configFile) {
  // Runs with no options, so no password is passed.
  auto ran = executor.run(commandLine(configFile, {"repository", "disconnect"}));
  if (!ran) {
    return std::unexpected(std::move(ran.error()));
  }
  return {};
}

std::expected<nlohmann::json, KopiaError> repositoryStatus(const KopiaExecutor& executor,
                                                           const std::string& configFile) {
  constexpr std::string_view LABEL = "repository status";
  auto ran = executor.run(commandLine(configFile, {"repository", "status", "--json"}));
  if (!ran) {
    return std::unexpected(std::move(ran.error()));
  }
  // A parse failure is returned as it is.
  auto value = parseKopiaJson(ran->stdoutText, LABEL);
  if (!value) {
    return value;
  }
  // On success the validated value is returned, including fields the schema does not name. On
  // failure the message ends with the description of the first offending field.
  auto valid = records::kopiaRepositoryStatusSchema().parse(*value);
  if (!valid) {
    return std::unexpected(KopiaError::make(KOPIA_PARSE_ERROR, "Kopia " + std::string(LABEL) +
                                                                                   " kaydı doğrulanamadı: " +
                                                                                   valid.error().description()));
  }
  return std::move(*valid);
}

}  // namespace zelvora::kopia
