/*
 * Tests the repository commands against a RecordingExecutor, which records each call's arguments,
 * password and secret environment and hands out queued replies in order. They pin the exact
 * command lines, check that neither the repository password nor the S3 secret appears in any
 * argument, and check that an unknown back end fails before anything runs. They also check that
 * failed create and connect runs are wrapped while disconnect passes its error through, and that
 * status validation keeps unknown fields but names the first bad one.
 */
#include "core/kopia/repository.h"

#include <gtest/gtest.h>

#include "records/kopia_output.h"
#include "core/kopia/testing/recording_executor.h"

namespace zelvora::kopia {
namespace {

using testing::RecordingExecutor;
using Args = std::vector<std::string>;

// Must appear verbatim as the second argument of every recorded call.
constexpr const char* CONFIG = "/data/Zelvora/configs/acc_1.config";
// Every argument is searched for this text below, so finding it anywhere means the password leaked
// onto the command line.
constexpr const char* PASSWORD = "hkdf-derived-repo-password";

// Builds the error of a failed run with exit code 1 and stderr text, so the wrappers' copying of
// exitCode and stderrText can be checked.
KopiaError exitOne(const std::string& firstArg) {
  KopiaError e = KopiaError::make(KOPIA_EXEC_FAILED,
                                  "Kopia sidecar başarısız: " + firstArg + " (exit 1)");
  e.exitCode = 1;
  e.stdoutText = "";
  e.stderrText = "repository already initialized";
  return e;
}

// A minimal S3 config; BackendArguments edits a fresh copy of it for each case.
KopiaRepoConfig s3Config() {
  KopiaRepoConfig c;
  c.type = "s3";
  c.bucket = "yedek";
  c.accessKeyId = "AKIA1";
  c.secretAccessKey = base::SecretBytes::fromText("s3-secret");
  return c;
}

TEST(RepositoryCommands, PinTheirCommandLinesAndPasswordChannel) {
  const auto password = base::SecretBytes::fromText(PASSWORD);
  const auto fs = KopiaRepoConfig::filesystem("/data/Zelvora/repo/acc_1");
  RecordingExecutor exec;

  ASSERT_TRUE(createRepository(exec, {CONFIG, &password, &fs}));
  ASSERT_TRUE(connectRepository(exec, {CONFIG, &password, &fs}));
  ASSERT_TRUE(disconnectRepository(exec, CONFIG));
  // Status parses stdout, so it is given a successful reply holding a JSON object the schema
  // accepts.
  exec.replies.push_back(KopiaExecResult{0, R"({"configFile":"x"})", ""});
  ASSERT_TRUE(repositoryStatus(exec, CONFIG));

  // One recorded call per command, in the order they ran.
  ASSERT_EQ(exec.calls.size(), 4U);
  EXPECT_EQ(exec.calls[0].args,
            (Args{"--config-file", CONFIG, "repository", "create", "filesystem", "--path=/data/Zelvora/repo/acc_1"}));
  EXPECT_EQ(exec.calls[1].args,
            (Args{"--config-file", CONFIG, "repository", "connect", "filesystem", "--path=/data/Zelvora/repo/acc_1"}));
  EXPECT_EQ(exec.calls[2].args, (Args{"--config-file", CONFIG, "repository", "disconnect"}));
  EXPECT_EQ(exec.calls[3].args, (Args{"--config-file", CONFIG, "repository", "status", "--json"}));
  // Only create and connect carry the password; disconnect and status run without one.
  EXPECT_EQ(exec.calls[0].password, PASSWORD);
  EXPECT_EQ(exec.calls[1].password, PASSWORD);
  EXPECT_FALSE(exec.calls[2].password);
  EXPECT_FALSE(exec.calls[3].password);
  // No argument may contain the password, not even as part of a longer argument.
  for (const auto& call : exec.calls) {
    for (const auto& arg : call.args) {
      EXPECT_EQ(arg.find(PASSWORD), std::string::npos) << arg;
    }
  }
}

TEST(RepositoryCommands, BackendArguments) {
  struct Case {
    const char* name;
    std::function<void(KopiaRepoConfig&)> edit;
    Args expected;
  };
  // "s3 minimal" shows that empty endpoint, region and prefix are left off. "s3 full" pins the
  // fixed order of the optional flags. The filesystem case replaces the whole config and shows
  // that a path with spaces stays one unquoted argument.
  const std::vector<Case> cases{
      {"s3 minimal", [](KopiaRepoConfig&) {}, {"s3", "--bucket=yedek", "--access-key=AKIA1"}},
      {"s3 full",
       [](KopiaRepoConfig& c) {
         c.endpoint = "s3.example.com:9000";
         c.region = "eu-central-1";
         c.prefix = "zelvora/";
         c.disableTls = true;
       },
       {"s3", "--bucket=yedek", "--endpoint=s3.example.com:9000", "--region=eu-central-1", "--prefix=zelvora/",
        "--access-key=AKIA1", "--disable-tls"}},
      {"filesystem path with spaces",
       [](KopiaRepoConfig& c) { c = KopiaRepoConfig::filesystem("/a b/repo"); },
       {"filesystem", "--path=/a b/repo"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto config = s3Config();
    c.edit(config);
    auto built = buildBackendArgs(config);
    ASSERT_TRUE(built);
    EXPECT_EQ(built->args, c.expected);
  }
}

TEST(RepositoryCommands, S3SecretTravelsInTheEnvironmentNotTheCommandLine) {
  const auto password = base::SecretBytes::fromText(PASSWORD);
  const auto s3 = s3Config();
  RecordingExecutor exec;
  ASSERT_TRUE(createRepository(exec, {CONFIG, &password, &s3}));
  // The secret must appear in no argument; it appears only in the secretEnv entry below.
  for (const auto& arg : exec.calls[0].args) {
    EXPECT_EQ(arg.find("s3-secret"), std::string::npos) << arg;
  }
  EXPECT_EQ(exec.calls[0].secretEnv.at(S3_SECRET_ACCESS_KEY_ENV), "s3-secret");
}

TEST(RepositoryCommands, UnknownBackendFailsBeforeAnythingRuns) {
  const auto password = base::SecretBytes::fromText(PASSWORD);
  KopiaRepoConfig gcs;
  gcs.type = "gcs";
  RecordingExecutor exec;
  // Create and connect share the back end check, so both must fail the same way.
  for (auto* op : {&createRepository, &connectRepository}) {
    auto failed = op(exec, {CONFIG, &password, &gcs});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().code, KOPIA_INVALID_ARG);
    EXPECT_EQ(failed.error().message, "Desteklenmeyen Kopia backend tipi");
  }
  // No recorded calls shows that the check runs before the executor is used.
  EXPECT_TRUE(exec.calls.empty());
}

TEST(RepositoryCommands, WrapFailedRunsKeepingTheirDetails) {
  const auto password = base::SecretBytes::fromText(PASSWORD);
  const auto fs = KopiaRepoConfig::filesystem("/r");
  RecordingExecutor exec;
  // Three failure replies, consumed in order by create, connect and disconnect.
  exec.replies.push_back(std::unexpected(exitOne("--config-file")));
  exec.replies.push_back(std::unexpected(exitOne("--config-file")));
  exec.replies.push_back(std::unexpected(exitOne("--config-file")));

  auto created = createRepository(exec, {CONFIG, &password, &fs});
  ASSERT_FALSE(created);
  EXPECT_EQ(created.error().code, KOPIA_REPO_INIT_FAILED);
  // The prefix followed by the executor's message, while the exit code and stderr are copied over
  // unchanged.
  EXPECT_EQ(created.error().message, "Repository oluşturulamadı: Kopia sidecar başarısız: --config-file (exit 1)");
  EXPECT_EQ(created.error().exitCode, 1);
  EXPECT_EQ(created.error().stderrText, "repository already initialized");
  // The cause keeps the executor's original error with its own code.
  ASSERT_TRUE(created.error().cause);
  EXPECT_EQ(created.error().cause->code, KOPIA_EXEC_FAILED);

  auto connected = connectRepository(exec, {CONFIG, &password, &fs});
  ASSERT_FALSE(connected);
  EXPECT_EQ(connected.error().code, KOPIA_REPO_OPEN_FAILED);
  EXPECT_EQ(connected.error().message, "Repository açılamadı: Kopia sidecar başarısız: --config-file (exit 1)");

  auto disconnected = disconnectRepository(exec, CONFIG);  // passes through unwrapped
  ASSERT_FALSE(disconnected);
  EXPECT_EQ(disconnected.error().code, KOPIA_EXEC_FAILED);
  EXPECT_FALSE(disconnected.error().cause);

  // Converting to base::Error turns the code into text with kind Local and puts the cause's code
  // and exit code under details["cause"].
  const auto error = created.error().toError();
  EXPECT_EQ(error.code, "KOPIA_REPO_INIT_FAILED");
  EXPECT_EQ(error.kind, base::ErrorKind::Local);
  EXPECT_EQ(error.details["cause"]["code"], "KOPIA_EXEC_FAILED");
  EXPECT_EQ(error.details["cause"]["exitCode"], 1);
  EXPECT_FALSE(error.toJson().contains("name"));
}

TEST(RepositoryStatus, ValidatesTheRecordAndKeepsUnknownFields) {
  struct Case {
    const char* name;
    std::string stdoutText;
    std::optional<std::string> messageStart;  // none: accepted
  };
  // One accepted record with extra fields and a numeric formatVersion, then four failures. The
  // failures are compared by message prefix, because the parser's text or the field description
  // comes after it.
  const std::vector<Case> cases{
      {"extra fields and numeric format version",
       R"({"configFile":"/c","storage":{"type":"filesystem","config":{}},"formatVersion":2,"hash":"BLAKE2B"})",
       std::nullopt},
      {"blank output", " \n\t\n", "Kopia repository status boş JSON çıktı verdi"},
      {"not JSON", "connected: yes", "Kopia repository status JSON parse hatası: "},
      {"storage without type", R"({"storage":{}})", "Kopia repository status kaydı doğrulanamadı: storage.type"},
      {"format version of wrong type", R"({"formatVersion":true})",
       "Kopia repository status kaydı doğrulanamadı: formatVersion"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingExecutor exec;
    // The exit status is 0, so any failure comes from parsing or validation alone.
    exec.replies.push_back(KopiaExecResult{0, c.stdoutText, ""});
    auto status = repositoryStatus(exec, CONFIG);
    if (!c.messageStart) {
      ASSERT_TRUE(status) << status.error().message;
      // The unknown "hash" field survives validation.
      EXPECT_EQ((*status)["hash"], "BLAKE2B");
      EXPECT_EQ((*status)["formatVersion"], 2);
      continue;
    }
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().code, KOPIA_PARSE_ERROR);
    EXPECT_TRUE(status.error().message.starts_with(*c.messageStart)) << status.error().message;
  }
  // A parse failure carries the output as kopia printed it.
  auto bad = parseKopiaJson("  {oops  ", "snapshot list");
  ASSERT_FALSE(bad);
  // The leading and trailing spaces are still there; the output was not trimmed.
  EXPECT_EQ(bad.error().stdoutText, "  {oops  ");
  EXPECT_TRUE(bad.error().causeText);
}

}  // namespace
}  // namespace zelvora::kopia
