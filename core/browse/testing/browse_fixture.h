// A repository of the build's engine (bin/kopia) on a temporary folder, a
// vault unlocked for it, and a source folder to back up: what the browser's
// and the selection restore's tests share. Without the engine, tests skip
// when run by hand and fail under ctest (base/testing/skip_by_hand.h).
#pragma once

#include "base/testing/skip_by_hand.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "base/testing/read_file.h"
#include "base/testing/scoped_env.h"
#include "base/testing/temp_dir.h"
#include "core/kopia/executor.h"
#include "core/kopia/repository.h"
#include "core/kopia/testing/test_support.h"
#include "core/vault/repo_state.h"

namespace zelvora::browse::testing {

namespace fs = std::filesystem;

// Every entry under `root` by relative path: "f:<bytes>", "d" or
// "l:<target>", links never followed.
inline std::map<std::string, std::string> treeOf(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string rel = it->path().lexically_relative(root).string();
    const auto status = it->symlink_status();
    if (fs::is_symlink(status)) out[rel] = "l:" + fs::read_symlink(it->path()).string();
    else if (fs::is_directory(status)) out[rel] = "d";
    else out[rel] = "f:" + base::testing::readFile(it->path());
  }
  return out;
}

// The entries of `tree` below `prefix`, renamed to start with `as`.
inline std::map<std::string, std::string> subtree(const std::map<std::string, std::string>& tree,
                                                   const std::string& prefix, const std::string& as) {
  std::map<std::string, std::string> out;
  for (const auto& [path, print] : tree) {
    if (path == prefix) out[as] = print;
    else if (path.starts_with(prefix + "/")) out[as + path.substr(prefix.size())] = print;
  }
  return out;
}

inline void writeFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Polls `done` every few milliseconds for at most `limit`: a flow's worker
// thread ends on its own time.
inline bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::minutes(2)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

class EngineRepo : public ::testing::Test {
 protected:
  void SetUp() override {
    if (engine_.empty()) ZELVORA_SKIP_BY_HAND() << "bin/kopia is not built";
    sidecar_.emplace(kopia::KOPIA_PATH_ENV, engine_);
    executor_ = *kopia::createSidecarExecutor(kopia::KOPIA_SIDECAR_NAME);
    fs::create_directories(dir_.path() / "config");
    ASSERT_TRUE(kopia::createRepository(*executor_, {config(), &password_, &backend_}));
    ASSERT_TRUE(vault_.setMasterKey(base::SecretBytes::fromText(std::string(32, 'k')), base::SecretBytes::fromText("parola 42")));
    vault_.setConfigFile(config());
  }

  // Backs `folder` up; the snapshot's id.
  std::string snapshot(const fs::path& folder) {
    auto made = executor_->run({"--config-file", config(), "snapshot", "create", folder.string(), "--json"},
                               {.env = {}, .secretEnv = {}, .password = &password_});
    EXPECT_TRUE(made) << (made ? "" : made.error().stderrText.value_or(made.error().message));
    if (!made) return {};
    auto record = kopia::parseKopiaJson(made->stdoutText, "snapshot create");
    return record ? record->value("id", "") : "";
  }

  std::string config() const { return dir_.str("config/hesap.config"); }

  std::string engine_ = kopia::testing::engineBinary();
  base::testing::TempDir dir_{"zelvora-browse"};
  std::optional<base::testing::ScopedEnv> sidecar_;
  std::shared_ptr<const kopia::KopiaExecutor> executor_;
  base::SecretBytes password_ = base::SecretBytes::fromText("parola 42");
  kopia::KopiaRepoConfig backend_ = kopia::KopiaRepoConfig::filesystem(dir_.str("repo"));
  vault::RepoState vault_;
};

}  // namespace zelvora::browse::testing
