#include "core/kopia/executor.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "base/this_machine.h"

namespace zelvora::kopia {
namespace {

// Names used in the diagnostic messages: the facility that starts children,
// and the program that owns it.
constexpr std::string_view CHILD_PROCESS_FACILITY = "child-process";
constexpr std::string_view SHELL_NAME = "Zelvora";

#ifdef _WIN32
constexpr std::string_view EXECUTABLE_SUFFIX = ".exe";
#else
constexpr std::string_view EXECUTABLE_SUFFIX = "";
#endif

KopiaError execFailed(std::string message) {
  return KopiaError::make(KOPIA_EXEC_FAILED, std::move(message));
}

KopiaError cancelled(const std::vector<std::string>& args) {
  const std::string first = args.empty() ? "(boş)" : args.front();
  return KopiaError::make(KOPIA_CANCELLED, "Kopia sidecar iptal edildi: " + first);
}

class SidecarExecutor final : public KopiaExecutor {
 public:
  explicit SidecarExecutor(std::string name) : name_(std::move(name)) {}

  std::expected<KopiaExecResult, KopiaError> run(const std::vector<std::string>& args,
                                                 const KopiaExecOptions& options) const override {
    KopiaExecResult result;
    auto exited = execute(args, options, [&](OutputStream stream, std::string_view bytes) {
      (stream == OutputStream::Stdout ? result.stdoutText : result.stderrText).append(bytes);
    });
    if (!exited) {
      KopiaError e = std::move(exited.error());
      if (e.exitCode) {
        e.stdoutText = std::move(result.stdoutText);
        e.stderrText = std::move(result.stderrText);
      }
      return std::unexpected(std::move(e));
    }
    result.exitCode = 0;
    return result;
  }

  std::expected<void, KopiaError> stream(const std::vector<std::string>& args, const KopiaExecOptions& options,
                                         const KopiaChunkHandler& onChunk) const override {
    base::ChunkSplitter outLines([&](std::string_view chunk) {
      if (onChunk) onChunk(OutputStream::Stdout, chunk);
    });
    base::ChunkSplitter errLines([&](std::string_view chunk) {
      if (onChunk) onChunk(OutputStream::Stderr, chunk);
    });
    auto exited = execute(args, options, [&](OutputStream stream, std::string_view bytes) {
      (stream == OutputStream::Stdout ? outLines : errLines).feed(bytes);
    });
    outLines.finish();
    errLines.finish();
    return exited;
  }

 private:
  // Starts kopia and waits for it; an exit other than 0 is KOPIA_EXEC_FAILED
  // with its exit code (and no captured output: the caller adds what it kept).
  std::expected<void, KopiaError> execute(const std::vector<std::string>& args, const KopiaExecOptions& options,
                                          const base::OutputHandler& onOutput) const {
    auto program = resolveSidecarPath(name_);
    if (!program) {
      return std::unexpected(program.error());
    }
    base::ChildSpec spec{.program = std::move(*program), .args = args, .env = options.env, .secretEnv = {}};
    const bool withPassword = options.password != nullptr && !options.password->empty();
    for (const auto& [name, value] : options.secretEnv) {
      if (!(withPassword && name == KOPIA_PASSWORD_ENV)) {
        spec.secretEnv.push_back({name, value});
      }
    }
    if (withPassword) {
      spec.secretEnv.push_back({KOPIA_PASSWORD_ENV, options.password});
    }

    const base::ChildControl control{
        .cancel = options.cancel, .terminateGrace = options.terminateGrace, .onStarted = {}};
    auto exited = base::runChild(spec, onOutput, control);
    if (!exited) {
      KopiaError e = execFailed(std::string(SHELL_NAME) + " sidecar exec hatası: " + exited.error().message);
      e.causeText = exited.error().message;
      return std::unexpected(std::move(e));
    }
    const int code = exited->exitCode.value_or(1);
    if (code != 0 && exited->cancelled) {  // a kopia that finished its work despite the stop succeeded
      return std::unexpected(cancelled(args));
    }
    if (code != 0) {
      const std::string first = args.empty() ? "(boş)" : args.front();
      KopiaError e = execFailed("Kopia sidecar başarısız: " + first + " (exit " + std::to_string(code) + ")");
      e.exitCode = code;
      return std::unexpected(std::move(e));
    }
    return {};
  }

  std::string name_;
};

}  // namespace

std::expected<std::string, KopiaError> resolveSidecarPath(std::string_view sidecarName) {
  if (const char* override = std::getenv(KOPIA_PATH_ENV); override != nullptr && *override != '\0') {
    return std::string(override);
  }
  const std::filesystem::path self = base::executablePath();
  if (self.empty()) {
    KopiaError e = execFailed(std::string(CHILD_PROCESS_FACILITY) +
                              " yüklenemedi (desktop dışı ortamda mı çalışıyorsunuz?)");
    e.causeText = "program konumu bulunamadı";
    return std::unexpected(std::move(e));
  }
  const std::string fileName =
      std::filesystem::path(std::string(sidecarName)).filename().string() + std::string(EXECUTABLE_SUFFIX);
  return (self.parent_path() / fileName).string();
}

std::expected<std::shared_ptr<const KopiaExecutor>, KopiaError> createSidecarExecutor(
    std::string_view sidecarName) {
  if (sidecarName.empty()) {
    return std::unexpected(KopiaError::make(KOPIA_INVALID_ARG, "Kopia sidecar adı zorunludur"));
  }
  return std::make_shared<const SidecarExecutor>(std::string(sidecarName));
}

}  // namespace zelvora::kopia
