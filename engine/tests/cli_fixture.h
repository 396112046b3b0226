// EngineCli: a test fixture that runs the real engine program on a
// temporary folder the way the client runs it ("--config-file" first, the
// password only in KOPIA_PASSWORD), with a repository, a source folder and
// helpers shared by the command-line tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/common/random.h"
#include "engine/tests/engine_process.h"
#include "engine/tests/tree_fixture.h"

namespace zelvora::engine::testing {

inline constexpr const char* PASSWORD = "gizli parola ğüşİ 42";

inline std::size_t lineCount(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

class EngineCli : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("zelvora-engine-" + randomHex(6));
    std::filesystem::create_directories(dir_ / "configs");
    config_ = dir_ / "configs" / "acc.config";
    repo_ = dir_ / "repo" / "acc";
    source_ = dir_ / "source";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  Finished kopia(std::vector<std::string> args, const std::string& password = PASSWORD,
                 std::map<std::string, std::string> env = {}) {
    args.insert(args.begin(), {"--config-file", config_.string()});
    if (!password.empty()) env["KOPIA_PASSWORD"] = password;
    return runEngine(args, env);
  }

  void createRepository() {
    auto r = kopia({"repository", "create", "filesystem", "--path=" + repo_.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }

  // Creates a snapshot of `source` and returns its id.
  std::string snapshot(const std::filesystem::path& source, std::map<std::string, std::string> env = {}) {
    auto r = kopia({"snapshot", "create", source.string(), "--json"}, PASSWORD, std::move(env));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    auto j = nlohmann::json::parse(r.out, nullptr, false);
    if (j.is_discarded()) return "";
    return j.value("id", "");
  }

  void expectRestoresTo(const std::string& id, const std::map<std::string, std::string>& expected) {
    std::filesystem::path target = dir_ / ("check-" + randomHex(4));
    auto r = kopia({"snapshot", "restore", id, target.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(fingerprint(target), expected);
  }

  std::filesystem::path dir_, config_, repo_, source_;
};

}  // namespace zelvora::engine::testing
