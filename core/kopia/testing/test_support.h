// Helpers for the bridge's tests: small executable scripts that stand in for
// the sidecar where a test must watch what the child receives, and the build's
// real engine. (Temporary folders, scoped environment variables and file
// reading come from base/testing.)
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace zelvora::kopia::testing {

inline std::string writeScript(const std::filesystem::path& path, const std::string& body) {
  {
    std::ofstream out(path);
    out << "#!/bin/sh\n" << body;
  }
  ::chmod(path.c_str(), 0755);
  return path.string();
}

// The build's engine, placed as bin/kopia; empty when it is not built.
inline std::string engineBinary() {
  const char* bin = std::getenv("ZELVORA_BIN_DIR");
  if (bin == nullptr) {
    return {};
  }
  const auto path = std::filesystem::path(bin) / "kopia";
  return ::access(path.c_str(), X_OK) == 0 ? path.string() : std::string();
}

}  // namespace zelvora::kopia::testing
