// zelvora-update-pack: makes an update package of the desktop program (see
// core/updater/update_package.h) from the files of its program folder, ready
// to be signed and published with `zelvora-service update publish`.
//
//   zelvora-update-pack --version 0.2.0 --out zelvora-desktop-0.2.0.tar.zst
//       [--target linux] [--arch x86_64] build/bin/zelvora-desktop build/bin/kopia
#include <iostream>
#include <string>
#include <vector>

#include "core/updater/update_package.h"

int main(int argc, char** argv) {
  using namespace zelvora::updater;
  PackageInfo info{PROGRAM_PACKAGE_NAME, "", currentTarget(), currentArch()};
  std::string out;
  std::vector<std::filesystem::path> files;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--version" && hasValue) info.version = argv[++i];
    else if (arg == "--out" && hasValue) out = argv[++i];
    else if (arg == "--target" && hasValue) info.target = argv[++i];
    else if (arg == "--arch" && hasValue) info.arch = argv[++i];
    else if (arg.starts_with("--")) {
      std::cerr << "unknown option " << arg << "\n";
      return 2;
    } else files.emplace_back(arg);
  }
  if (info.version.empty() || out.empty() || files.empty()) {
    std::cerr << "usage: zelvora-update-pack --version V --out FILE [--target T] [--arch A] FILE...\n";
    return 2;
  }
  bool hasProgram = false;
  for (const auto& file : files) hasProgram = hasProgram || file.filename() == PROGRAM_FILE;
  if (!hasProgram) {
    std::cerr << "the package must hold " << PROGRAM_FILE << "\n";
    return 2;
  }
  if (auto packed = packPackage(files, info, out); !packed) {
    std::cerr << packed.error() << "\n";
    return 1;
  }
  std::cout << out << "\n";
  return 0;
}
