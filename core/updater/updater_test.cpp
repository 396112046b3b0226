// The updater against the real development service: packages are made with
// the packer, signed and published with the service's own publish command,
// and installed into a program folder of a temporary folder.
#include "core/updater/updater.h"
#include "base/testing/skip_by_hand.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "base/child_process.h"
#include "base/testing/temp_dir.h"
#include "core/api/testing/fake_server.h"
#include "core/api/testing/service_process.h"
#include "core/updater/program_folder.h"

namespace zelvora::updater {
namespace {

namespace fs = std::filesystem;
using api::testing::ServiceProcess;

constexpr const char* ENDPOINT_PATH = "/v1/desktop/update/{{target}}/{{arch}}/{{current_version}}";

std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void writeAll(const fs::path& path, const std::string& text, fs::perms perms = fs::perms::owner_read | fs::perms::owner_write) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  fs::permissions(path, perms);
}

// Every path under a folder with its bytes: what "left in place" compares.
std::map<std::string, std::string> snapshotOf(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    files[fs::relative(entry.path(), folder).string()] = entry.is_regular_file() ? readAll(entry.path()) : "";
  }
  return files;
}

class UpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ServiceProcess::program()) ZELVORA_SKIP_BY_HAND() << "zelvora-service is not built";
    service_ = std::make_unique<ServiceProcess>();
    ASSERT_TRUE(service_->running()) << service_->startupOutput();
    origin_ = service_->baseUrl().substr(0, service_->baseUrl().size() - 3);
    publicKey_ = keygen(dir_.path() / "signing.key");
    ASSERT_FALSE(publicKey_.empty());
    programFolder_ = dir_.path() / "apps" / "zelvora";
    fs::create_directories(programFolder_);
    writeProgram(programFolder_, "0.1.0");
    writeAll(programFolder_ / PACKAGE_INFO_FILE,
             R"({"name":"zelvora-desktop","version":"0.1.0","target":"linux","arch":")" + currentArch() + "\"}");
  }

  // Runs the service's command line (no database: the update commands work on files).
  std::string serviceCli(const std::vector<std::string>& args) {
    std::string out;
    base::ChildSpec spec;
    spec.program = ServiceProcess::program()->string();
    spec.args = args;
    auto ran = base::runChild(spec, [&out](base::OutputStream s, std::string_view b) {
      if (s == base::OutputStream::Stdout) out.append(b);
    });
    EXPECT_TRUE(ran && ran->exitCode == 0) << "zelvora-service " << args.at(0) << " " << args.at(1) << " failed";
    return out;
  }
  std::string keygen(const fs::path& key) {
    return api::testing::outputValue(serviceCli({"update", "keygen", "--key", key.string()}), "public_key");
  }

  // A stand-in program: a script that answers --version like the real one.
  static void writeProgram(const fs::path& folder, const std::string& version) {
    writeAll(folder / PROGRAM_FILE, "#!/bin/sh\necho zelvora-desktop " + version + "\n", fs::perms::owner_all);
    writeAll(folder / "kopia", "engine " + version + "\n", fs::perms::owner_all);
  }

  // Packs a program of `inner` version and publishes it as `published`,
  // signed with `key`, into `updatesDir` (the service's by default).
  fs::path publish(const std::string& published, const std::string& inner, const fs::path& key,
                   std::optional<fs::path> updatesDir = std::nullopt) {
    const fs::path work = dir_.path() / ("work-" + published + "-" + inner + "-" + key.filename().string());
    fs::create_directories(work);
    writeProgram(work, inner);
    const fs::path package = work / ("zelvora-desktop-" + published + ".tar.zst");
    EXPECT_TRUE(packPackage({work / PROGRAM_FILE, work / "kopia"},
                            {PROGRAM_PACKAGE_NAME, inner, currentTarget(), currentArch()}, package));
    const fs::path updates = updatesDir.value_or(service_->database().string() + ".updates");
    serviceCli({"update", "publish", "--updates-dir", updates.string(), "--key", key.string(), "--target",
                currentTarget(), "--arch", currentArch(), "--version", published, "--package", package.string()});
    return updates / currentTarget() / currentArch() / published;
  }

  Updater updater(const std::string& origin = "") {
    return Updater({(origin.empty() ? origin_ : origin) + ENDPOINT_PATH, currentTarget(), currentArch(), "0.1.0", publicKey_,
                    programFolder_});
  }

  // The running version is untouched and nothing was left beside it.
  void expectLeftInPlace(const std::map<std::string, std::string>& before, const std::string& what) {
    EXPECT_EQ(snapshotOf(programFolder_), before) << what;
    EXPECT_EQ(snapshotOf(programFolder_.parent_path()).size(), before.size() + 1) << what << ": files left beside it";
    EXPECT_FALSE(fs::exists(previousVersionFolder(programFolder_))) << what;
  }

  base::testing::TempDir dir_{"zelvora-updater"};
  std::unique_ptr<ServiceProcess> service_;
  std::string origin_;
  std::string publicKey_;
  fs::path programFolder_;
};

TEST_F(UpdaterTest, InstallsASignedNewerVersionBesideTheOldAndSwitchesToIt) {
  ASSERT_TRUE(updater().check().value() == std::nullopt) << "nothing published yet";
  publish("0.2.0", "0.2.0", dir_.path() / "signing.key");

  auto u = updater();
  auto offered = u.check();
  ASSERT_TRUE(offered && *offered) << (offered ? "no update" : offered.error().message);
  EXPECT_EQ((*offered)->version, "0.2.0");
  std::vector<DownloadProgress> progress;
  auto downloaded = u.download([&progress](DownloadProgress p) { progress.push_back(p); });
  ASSERT_TRUE(downloaded) << downloaded.error().message;
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back().downloaded, progress.back().total);
  EXPECT_GT(progress.back().total, 0u);

  auto installed = u.install();
  ASSERT_TRUE(installed) << installed.error().message;
  EXPECT_EQ(*installed, "0.2.0");
  EXPECT_TRUE(u.installed());
  EXPECT_EQ(readPackageInfo(programFolder_)->version, "0.2.0");
  EXPECT_EQ(readAll(programFolder_ / "kopia"), "engine 0.2.0\n");
  EXPECT_EQ(u.programPath(), programFolder_ / PROGRAM_FILE);
  // The old version waits beside it until the new one has started.
  EXPECT_EQ(readPackageInfo(previousVersionFolder(programFolder_))->version, "0.1.0");

  // A new program that cannot start goes back to the old one ...
  ASSERT_TRUE(switchBack(programFolder_));
  EXPECT_EQ(readPackageInfo(programFolder_)->version, "0.1.0");
  ASSERT_TRUE(switchToStaged(programFolder_));
  // ... one that has started lets it go.
  EXPECT_TRUE(forgetPreviousVersion(programFolder_));
  EXPECT_FALSE(fs::exists(previousVersionFolder(programFolder_)));
  EXPECT_EQ(readPackageInfo(programFolder_)->version, "0.2.0");
}

TEST_F(UpdaterTest, RefusesATamperedPackageAndKeepsTheRunningVersion) {
  const auto before = snapshotOf(programFolder_);
  struct Case {
    const char* what;
    std::function<void(const fs::path& published)> tamper;
  };
  const std::vector<Case> cases = {
      {"one flipped byte in the package",
       [](const fs::path& published) {
         for (const auto& entry : fs::directory_iterator(published)) {
           if (entry.path().filename() == "manifest.json") continue;
           std::string bytes = readAll(entry.path());
           bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x01);
           std::ofstream(entry.path(), std::ios::binary | std::ios::trunc) << bytes;
         }
       }},
      {"a manifest whose signature is another key's",
       [this](const fs::path& published) {
         const auto foreign = dir_.path() / "foreign.key";
         if (!fs::exists(foreign)) keygen(foreign);
         const auto other = publish("0.2.0", "0.2.0", foreign, dir_.path() / "foreign-updates");
         auto manifest = nlohmann::json::parse(readAll(published / "manifest.json"));
         manifest["signature"] = nlohmann::json::parse(readAll(other / "manifest.json"))["signature"];
         std::ofstream(published / "manifest.json", std::ios::trunc) << manifest.dump();
       }},
      {"a manifest whose signature is not base64",
       [](const fs::path& published) {
         auto manifest = nlohmann::json::parse(readAll(published / "manifest.json"));
         manifest["signature"] = "not//a**signature";
         std::ofstream(published / "manifest.json", std::ios::trunc) << manifest.dump();
       }},
  };
  for (const auto& c : cases) {
    const auto published = publish("0.2.0", "0.2.0", dir_.path() / "signing.key");
    c.tamper(published);
    auto u = updater();
    ASSERT_TRUE(u.check().value()) << c.what;
    auto downloaded = u.download({});
    ASSERT_FALSE(downloaded) << c.what;
    EXPECT_EQ(downloaded.error().code, UPDATE_SIGNATURE_INVALID) << c.what;
    auto installed = u.install();
    ASSERT_FALSE(installed) << c.what;
    EXPECT_EQ(installed.error().code, UPDATE_NOT_OFFERED) << c.what;
    expectLeftInPlace(before, c.what);
    fs::remove_all(published);
  }
}

TEST_F(UpdaterTest, RefusesADowngrade) {
  const auto before = snapshotOf(programFolder_);
  // An old release, correctly signed, offered again under a new number: the
  // version inside the signed package decides.
  publish("0.2.0", "0.0.9", dir_.path() / "signing.key");
  auto u = updater();
  ASSERT_TRUE(u.check().value());
  ASSERT_TRUE(u.download({}));
  auto installed = u.install();
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error().code, UPDATE_DOWNGRADE) << installed.error().message;
  expectLeftInPlace(before, "an old package under a new number");

  // A service that offers an older version outright (the development service
  // never does, so a scripted one stands in).
  api::testing::FakeServer fake;
  fake.server().Get(R"(/v1/desktop/update/.*)", [&fake](const httplib::Request&, httplib::Response& res) {
    res.set_content(nlohmann::json{{"version", "0.0.9"},
                                   {"url", fake.url("/v1/desktop/packages/p.tar.zst")},
                                   {"signature", "AAAA"}}
                         .dump(),
                     "application/json");
  });
  fake.start();
  auto offered = updater(fake.url()).check();
  ASSERT_FALSE(offered);
  EXPECT_EQ(offered.error().code, UPDATE_DOWNGRADE);
  expectLeftInPlace(before, "an older version offered");
}

TEST_F(UpdaterTest, InstallsOnlyIntoAFolderInstalledFromAPackage) {
  publish("0.2.0", "0.2.0", dir_.path() / "signing.key");
  // A build tree or a system package: no package.json, so nothing is fetched
  // and nothing there is replaced.
  fs::remove(programFolder_ / PACKAGE_INFO_FILE);
  const auto before = snapshotOf(programFolder_);
  auto u = updater();
  ASSERT_TRUE(u.check().value());
  auto downloaded = u.download({});
  ASSERT_FALSE(downloaded);
  EXPECT_EQ(downloaded.error().code, UPDATE_NOT_INSTALLABLE);
  expectLeftInPlace(before, "a folder not installed from a package");
}

TEST_F(UpdaterTest, WithoutASigningKeyNothingIsOffered) {
  publish("0.2.0", "0.2.0", dir_.path() / "signing.key");
  Updater u({origin_ + ENDPOINT_PATH, currentTarget(), currentArch(), "0.1.0", "", programFolder_});
  auto offered = u.check();
  ASSERT_FALSE(offered);
  EXPECT_EQ(offered.error().code, UPDATE_NOT_CONFIGURED);
}

}  // namespace
}  // namespace zelvora::updater
