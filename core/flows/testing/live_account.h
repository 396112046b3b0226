// The world of a live test: one development service for the suite (a child
// process on loopback), the build's engine (bin/kopia) and, per test, a
// temporary folder holding the application data folder. The test skips only
// when those programs are not built and it was run by hand (under ctest that
// fails too: base/testing/skip_by_hand.h); a service that does not start is a
// failure. A derived fixture's SetUp calls this one first and returns when it
// skipped or failed (`IsSkipped() || HasFatalFailure()`).
#pragma once

#include "base/testing/skip_by_hand.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/secret_bytes.h"
#include "core/api/api_fetch.h"
#include "core/api/testing/service_process.h"
#include "core/flows/live_services.h"
#include "core/flows/setup_flow.h"
#include "core/kopia/executor.h"

namespace zelvora::flows::testing {

inline constexpr const char* LIVE_LOGIN_PASSWORD = "giris-parolasi-1";
inline constexpr const char* LIVE_MASTER_PASSWORD = "Müşavir-ana-parola-2026";

class LiveServiceTest : public ::testing::Test {
 protected:
  // `folderPrefix` names the per-test temporary folder ("zelvora-<prefix>-<pid>-<test>").
  explicit LiveServiceTest(std::string folderPrefix) : folderPrefix_(std::move(folderPrefix)) {}

  static void SetUpTestSuite() {
    if (api::testing::ServiceProcess::program()) service_ = new api::testing::ServiceProcess();
  }
  static void TearDownTestSuite() {
    delete service_;
    service_ = nullptr;
  }

  void SetUp() override {
    if (service_ == nullptr) ZELVORA_SKIP_BY_HAND() << "zelvora-service is not built";
    const char* bin = std::getenv("ZELVORA_BIN_DIR");
    const auto kopia = std::filesystem::path(bin ? bin : "") / "kopia";
    if (!std::filesystem::exists(kopia)) ZELVORA_SKIP_BY_HAND() << "the engine is not built (" << kopia << ")";
    ASSERT_TRUE(service_->running()) << "the development service did not start: " << service_->startupOutput();
    ::setenv("ZELVORA_KOPIA_PATH", kopia.c_str(), 1);
    api::setApiBaseUrl(service_->baseUrl());
    testName_ = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    root_ = std::filesystem::temp_directory_path() /
            ("zelvora-" + folderPrefix_ + "-" + std::to_string(::getpid()) + "-" + testName_);
    std::filesystem::remove_all(root_);
  }

  void TearDown() override {
    api::setApiBaseUrl(std::nullopt);
    if (!root_.empty()) std::filesystem::remove_all(root_);
  }

  // Makes `root_/data` the application data folder.
  void useDataFolderInRoot() const {
    std::filesystem::create_directories(root_ / "data");
    ::setenv("ZELVORA_APP_DATA_DIR", (root_ / "data").c_str(), 1);
  }

  // A set-up account at the service and on this device: created, signed in,
  // its master password set, the recovery key acknowledged and the
  // repository made, with LIVE_LOGIN_PASSWORD and LIVE_MASTER_PASSWORD.
  static void setUpAccount(const std::string& email, session::AuthState& session, vault::RepoState& vault,
                           const std::shared_ptr<const kopia::KopiaExecutor>& executor) {
    ASSERT_TRUE(service_->cli({"account", "create", "--email", email, "--password", LIVE_LOGIN_PASSWORD}));
    const auto secret = [](const char* text) { return base::SecretBytes::fromText(text); };
    SetupFlow setup(makeLiveFlowServices(session, executor), vault);
    setup.enter();
    ASSERT_TRUE(setup.signIn(email, secret(LIVE_LOGIN_PASSWORD), ""));
    ASSERT_TRUE(setup.submitMasterPassword(secret(LIVE_MASTER_PASSWORD), secret(LIVE_MASTER_PASSWORD)));
    ASSERT_TRUE(setup.continueFromRecoveryKey(true));
    const auto repo = setup.initRepository();
    ASSERT_TRUE(repo && repo->navigate == Route::Dashboard) << (repo ? repo->toJson().dump() : "");
  }

  static inline api::testing::ServiceProcess* service_ = nullptr;
  std::filesystem::path root_;
  std::string testName_;

 private:
  std::string folderPrefix_;
};

}  // namespace zelvora::flows::testing
