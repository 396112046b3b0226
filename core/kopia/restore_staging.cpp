#include "core/kopia/restore_staging.h"

#include <algorithm>
#include <random>

#include "base/file_ops.h"

namespace zelvora::kopia {
namespace {

namespace fs = std::filesystem;

constexpr const char* RESTORE_TARGET_INVALID = "RESTORE_TARGET_INVALID";
constexpr const char* RESTORE_TARGET_UNWRITABLE = "RESTORE_TARGET_UNWRITABLE";
constexpr std::string_view KEPT_BOTH_WORDS = "geri yüklendi";

enum class Kind { Missing, Folder, Other };

Kind kindOf(const fs::path& path) {
  std::error_code ec;
  const auto type = fs::symlink_status(path, ec).type();
  if (ec || type == fs::file_type::not_found || type == fs::file_type::none) return Kind::Missing;
  return type == fs::file_type::directory ? Kind::Folder : Kind::Other;
}

bool isRegularFile(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() == fs::file_type::regular;
}

// Regular files in a staged entry (itself, or everything below a folder).
std::uint64_t filesIn(const fs::path& path) {
  if (kindOf(path) != Kind::Folder) return isRegularFile(path) ? 1 : 0;
  std::uint64_t n = 0;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(path, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (isRegularFile(it->path())) ++n;
  }
  return n;
}

bool taken(std::error_code e) { return e == std::errc::file_exists || e == std::errc::directory_not_empty; }

std::string randomSuffix() {
  std::random_device device;
  std::string out;
  static constexpr char HEX[] = "0123456789abcdef";
  for (int i = 0; i < 12; ++i) out.push_back(HEX[device() % 16U]);
  return out;
}

// The entries of a staged folder, names only, the staging folder itself left
// out when it is listed inside the target.
std::vector<fs::path> namesIn(const fs::path& folder) {
  std::vector<fs::path> names;
  std::error_code ec;
  for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    names.push_back(it->path().filename());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class Placer {
 public:
  Placer(fs::path staging, fs::path target, ConflictChoice choice)
      : staging_(std::move(staging)), target_(std::move(target)), choice_(choice) {}

  PlacementReport run() {
    place("");
    return report_;
  }

 private:
  void failed(const fs::path& relative, std::error_code error) {
    report_.failures.push_back(relative.generic_string() + ": " + error.message());
  }

  void place(const fs::path& relative) {
    for (const auto& name : namesIn(staging_ / relative)) {
      const fs::path rel = relative / name;
      const fs::path from = staging_ / rel;
      const fs::path to = target_ / rel;
      const Kind staged = kindOf(from);
      const Kind there = kindOf(to);
      if (there == Kind::Missing) {
        const std::uint64_t files = filesIn(from);
        if (const auto e = base::renameNoReplace(from, to); e == std::errc::file_exists) {
          placeTaken(rel, staged, kindOf(to));  // appeared meanwhile
        } else if (e) {
          failed(rel, e);
        } else {
          report_.placed += files;
        }
        continue;
      }
      if (staged == Kind::Folder && there == Kind::Folder) {
        place(rel);
        continue;
      }
      placeTaken(rel, staged, there);
    }
  }

  void placeTaken(const fs::path& rel, Kind staged, Kind there) {
    const fs::path from = staging_ / rel;
    const std::uint64_t files = filesIn(from);
    if (choice_ == ConflictChoice::Skip) {
      report_.skipped += files;
      return;
    }
    if (choice_ == ConflictChoice::Overwrite && staged == Kind::Other && there == Kind::Other) {
      std::error_code renamed;
      fs::rename(from, target_ / rel, renamed);
      if (renamed) return failed(rel, renamed);
      report_.placed += files;
      report_.overwritten += files;
      return;
    }
    // Keep both (also what "overwrite" does where a folder is involved).
    const fs::path to = target_ / rel;
    const std::string name = to.filename().string();
    for (int n = 1; n < 1000; ++n) {
      const auto e = base::renameNoReplace(from, to.parent_path() / keptBothName(name, n, staged == Kind::Folder));
      if (taken(e)) continue;
      if (e) return failed(rel, e);
      report_.placed += files;
      report_.keptBoth += files;
      return;
    }
    failed(rel, std::make_error_code(std::errc::file_exists));
  }

  fs::path staging_;
  fs::path target_;
  ConflictChoice choice_;
  PlacementReport report_;
};

}  // namespace

std::optional<ConflictChoice> parseConflictChoice(std::string_view text) {
  if (text == "overwrite") return ConflictChoice::Overwrite;
  if (text == "keepBoth") return ConflictChoice::KeepBoth;
  if (text == "skip") return ConflictChoice::Skip;
  return std::nullopt;
}

std::string_view conflictChoiceName(ConflictChoice choice) {
  switch (choice) {
    case ConflictChoice::Overwrite:
      return "overwrite";
    case ConflictChoice::KeepBoth:
      return "keepBoth";
    case ConflictChoice::Skip:
      break;
  }
  return "skip";
}

base::Result<fs::path> makeStagingFolder(const fs::path& target) {
  if (!target.is_absolute()) return base::fail(base::Error::local(RESTORE_TARGET_INVALID, "target folder must be absolute"));
  std::error_code ec;
  fs::create_directories(target, ec);
  if (kindOf(target) != Kind::Folder) {
    return base::fail(base::Error::local(ec ? RESTORE_TARGET_UNWRITABLE : RESTORE_TARGET_INVALID,
                                         ec ? "cannot create the target folder: " + ec.message()
                                            : "the target is not a folder"));
  }
  for (int attempt = 0; attempt < 8; ++attempt) {
    fs::path staging = target / (std::string(STAGING_PREFIX) + randomSuffix());
    const auto made = base::createPrivateFolder(staging);
    if (!made) return staging;
    if (made != std::errc::file_exists) {
      return base::fail(base::Error::local(RESTORE_TARGET_UNWRITABLE, "cannot write into the target folder: " + made.message()));
    }
  }
  return base::fail(base::Error::local(RESTORE_TARGET_UNWRITABLE, "cannot create a staging folder"));
}

base::Result<StagedScan> scanStaged(const fs::path& staging, const fs::path& target) {
  StagedScan scan;
  std::vector<fs::path> pending{fs::path()};
  while (!pending.empty()) {
    const fs::path relative = std::move(pending.back());
    pending.pop_back();
    for (const auto& name : namesIn(staging / relative)) {
      const fs::path rel = relative / name;
      const Kind staged = kindOf(staging / rel);
      const Kind there = kindOf(target / rel);
      if (staged == Kind::Folder && there == Kind::Folder) {
        pending.push_back(rel);
        continue;
      }
      scan.files += filesIn(staging / rel);
      if (there != Kind::Missing) {
        ++scan.conflicts;
        if (scan.examples.size() < CONFLICT_EXAMPLES) scan.examples.push_back(rel.generic_string());
      }
    }
  }
  std::sort(scan.examples.begin(), scan.examples.end());
  return scan;
}

PlacementReport placeStaged(const fs::path& staging, const fs::path& target, ConflictChoice choice) {
  auto report = Placer(staging, target, choice).run();
  removeStaging(staging);
  return report;
}

std::string keptBothName(const std::string& name, int n, bool isFolder) {
  const std::string words = n <= 1 ? std::string(KEPT_BOTH_WORDS) : std::string(KEPT_BOTH_WORDS) + " " + std::to_string(n);
  const std::size_t dot = name.rfind('.');
  if (isFolder || dot == std::string::npos || dot == 0) return name + " (" + words + ")";
  return name.substr(0, dot) + " (" + words + ")" + name.substr(dot);
}

bool removeStaging(const fs::path& staging) {
  std::error_code ec;
  // Folders restored read-only must become writable before their entries go.
  for (auto it = fs::recursive_directory_iterator(staging, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    std::error_code ignored;
    if (fs::symlink_status(it->path(), ignored).type() == fs::file_type::directory) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
  std::error_code ignored;
  fs::permissions(staging, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(staging, ec);
  return !ec && kindOf(staging) == Kind::Missing;
}

}  // namespace zelvora::kopia
