// TempDir: a fresh folder of its own for one test (mkdtemp under the system's
// temporary folder, so two tests or two test programs never share one), removed
// with everything in it when the object goes away.
//
// Threads: create and drop on one thread; the path may be used from any.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace zelvora::base::testing {

class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "zelvora-test") {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::abort();  // a test that cannot have a folder of its own must not run in a shared one
    }
    path_ = pattern;
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  // The folder, or `child` inside it, as text.
  [[nodiscard]] std::string str(const std::string& child = "") const {
    return child.empty() ? path_.string() : (path_ / child).string();
  }

 private:
  std::filesystem::path path_;
};

}  // namespace zelvora::base::testing
