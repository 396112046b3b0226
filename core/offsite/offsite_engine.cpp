#include "core/offsite/offsite_engine.h"

#include <filesystem>

#include "core/kopia/repository.h"

namespace zelvora::offsite {
namespace {

using nlohmann::json;

// The stable code of a failed engine run, by the engine's own code.
std::string codeFor(const std::string& engineCode) {
  if (engineCode == "AUTH_FAILED" || engineCode == "CREDENTIALS_MISSING") return OFFSITE_AUTH_FAILED;
  if (engineCode == "BUCKET_NOT_FOUND") return OFFSITE_BUCKET_NOT_FOUND;
  if (engineCode == "UNREACHABLE") return OFFSITE_UNREACHABLE;
  if (engineCode == "REPO_EXISTS") return OFFSITE_TARGET_IN_USE;
  if (engineCode == "FOREIGN_OBJECT") return OFFSITE_FOREIGN_OBJECT;
  if (engineCode == "WRONG_PASSWORD") return OFFSITE_WRONG_PASSWORD;
  if (engineCode == "NOT_FOUND") return OFFSITE_NO_REPOSITORY;
  return OFFSITE_SYNC_FAILED;
}

base::Error failure(const kopia::KopiaError& error, std::string_view what) {
  if (error.code == kopia::KOPIA_CANCELLED) return base::Error::local(OFFSITE_CANCELLED, std::string(what) + " stopped");
  const auto& stderrText = error.stderrText ? error.stderrText : (error.cause ? error.cause->stderrText : std::nullopt);
  const auto engineCode = kopia::engineErrorCode(stderrText.value_or(""));
  std::string message = std::string(what) + " failed";
  if (!engineCode.empty()) message += " (" + engineCode + ")";
  return base::Error::local(codeFor(engineCode), std::move(message),
                            json{{"engineCode", engineCode.empty() ? json(nullptr) : json(engineCode)},
                                 {"stderr", stderrText.value_or("")}});
}

std::uint64_t count(const json& value, const char* name) {
  const auto it = value.find(name);
  if (it == value.end() || !it->is_number_integer()) return 0;
  return it->is_number_unsigned() || it->get<std::int64_t>() >= 0 ? it->get<std::uint64_t>() : 0;
}

// The flags after "repository sync-to <backend>": the summary as JSON, and
// the send limit when there is one (bytes a second are no secret; they may
// stand on the command line).
std::vector<std::string> copyFlags(std::uint64_t maxUploadBytesPerSec) {
  std::vector<std::string> flags{"--json"};
  if (maxUploadBytesPerSec > 0) flags.push_back("--max-upload-speed=" + std::to_string(maxUploadBytesPerSec));
  return flags;
}

// `repository sync-to <backend> --json` on the repository `configFile` is
// connected to.
base::Result<CopySummary> syncTo(const kopia::KopiaExecutor& kopia, const std::string& configFile,
                                 const base::SecretBytes& repoPassword, const kopia::KopiaRepoConfig& to,
                                 const base::SecretBytes* sourceSecret, base::CancelToken* cancel,
                                 std::string_view what, std::uint64_t maxUploadBytesPerSec = 0) {
  auto backend = kopia::buildBackendArgs(to);
  if (!backend) return base::fail(base::Error::local(OFFSITE_SYNC_FAILED, backend.error().message));
  std::vector<std::string> args{"--config-file", configFile, "repository", "sync-to"};
  args.insert(args.end(), backend->args.begin(), backend->args.end());
  const auto flags = copyFlags(maxUploadBytesPerSec);
  args.insert(args.end(), flags.begin(), flags.end());
  kopia::KopiaExecOptions options;
  options.password = &repoPassword;
  options.secretEnv = backend->secretEnv;
  // A source on s3 needs its own key too; source and target are the same
  // bucket's key when a device brings its repository home.
  if (sourceSecret != nullptr) options.secretEnv[kopia::S3_SECRET_ACCESS_KEY_ENV] = sourceSecret;
  options.cancel = cancel;
  auto ran = kopia.run(args, options);
  if (!ran) return base::fail(failure(ran.error(), what));
  auto parsed = kopia::parseKopiaJson(ran->stdoutText, "repository sync-to");
  if (!parsed || !parsed->is_object()) {
    return base::fail(base::Error::local(OFFSITE_SYNC_FAILED, std::string(what) + " gave no summary"));
  }
  return CopySummary{.objectsCopied = count(*parsed, "objectsCopied"),
                     .bytesCopied = count(*parsed, "bytesCopied"),
                     .objectsSkipped = count(*parsed, "objectsSkipped"),
                     .bytesSkipped = count(*parsed, "bytesSkipped")};
}

}  // namespace

base::Result<CopySummary> copyToTarget(const kopia::KopiaExecutor& kopia, const std::string& configFile,
                                       const base::SecretBytes& repoPassword, const OffsiteTarget& target,
                                       const base::SecretBytes& secret, base::CancelToken* cancel,
                                       std::uint64_t maxUploadBytesPerSec) {
  const auto to = s3Config(target, secret.clone());
  return syncTo(kopia, configFile, repoPassword, to, nullptr, cancel, "offsite copy", maxUploadBytesPerSec);
}

base::Result<CopySummary> bringHome(const kopia::KopiaExecutor& kopia, const std::string& scratchDir,
                                    const std::string& repoPath, const base::SecretBytes& repoPassword,
                                    const OffsiteTarget& target, const base::SecretBytes& secret,
                                    base::CancelToken* cancel) {
  // The connection to the target lives in a folder of its own, removed with
  // whatever the engine kept beside it.
  struct Scratch {
    const std::string& path;
    ~Scratch() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  } scratch{scratchDir};
  std::error_code ec;
  std::filesystem::create_directories(scratchDir, ec);
  if (ec) return base::fail(base::Error::local(OFFSITE_SYNC_FAILED, "offsite restore: no scratch folder"));
  const std::string scratchConfig = (std::filesystem::path(scratchDir) / "offsite.config").string();
  const auto from = s3Config(target, secret.clone());
  if (auto connected = kopia::connectRepository(kopia, {scratchConfig, &repoPassword, &from}); !connected) {
    return base::fail(failure(connected.error(), "offsite connection"));
  }
  const auto home = kopia::KopiaRepoConfig::filesystem(repoPath);
  return syncTo(kopia, scratchConfig, repoPassword, home, &from.secretAccessKey, cancel, "offsite restore");
}

}  // namespace zelvora::offsite
