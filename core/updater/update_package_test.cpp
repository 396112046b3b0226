// Unpacking refuses every archive that could write outside its folder or
// install something that is not the program. The archives are made by hand
// with libarchive, as an attacker holding the signing key could make them.
#include "core/updater/update_package.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/testing/temp_dir.h"

namespace zelvora::updater {
namespace {

namespace fs = std::filesystem;

struct Entry {
  Entry(std::string n, unsigned t = AE_IFREG, int p = 0644, std::string b = "", std::string l = "", bool h = false)
      : name(std::move(n)), type(t), perm(p), body(std::move(b)), link(std::move(l)), hardLink(h) {}
  std::string name;
  unsigned type;
  int perm;
  std::string body;
  std::string link;  // symbolic or hard link target
  bool hardLink;
};

const std::string INFO = R"({"name":"zelvora-desktop","version":"0.2.0","target":"linux","arch":"x86_64"})";

std::string archiveOf(const std::vector<Entry>& entries) {
  std::vector<char> buffer(1 << 20);
  std::size_t used = 0;
  archive* a = archive_write_new();
  archive_write_add_filter_zstd(a);
  archive_write_set_format_pax_restricted(a);
  archive_write_open_memory(a, buffer.data(), buffer.size(), &used);
  for (const auto& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.name.c_str());
    archive_entry_set_filetype(entry, e.type);
    archive_entry_set_perm(entry, static_cast<mode_t>(e.perm));
    if (e.hardLink) archive_entry_set_hardlink(entry, e.link.c_str());
    else if (!e.link.empty()) archive_entry_set_symlink(entry, e.link.c_str());
    archive_entry_set_size(entry, static_cast<la_int64_t>(e.type == AE_IFREG && !e.hardLink ? e.body.size() : 0));
    archive_write_header(a, entry);
    if (e.type == AE_IFREG && !e.hardLink) archive_write_data(a, e.body.data(), e.body.size());
    archive_entry_free(entry);
  }
  archive_write_close(a);
  archive_write_free(a);
  return std::string(buffer.data(), used);
}

TEST(UpdatePackage, UnpacksTheProgramFolderWithItsModes) {
  base::testing::TempDir dir;
  const auto out = dir.path() / "staged";
  fs::create_directory(out);
  auto info = unpackPackage(archiveOf({{"package.json", AE_IFREG, 0644, INFO},
                                       {"zelvora-desktop", AE_IFREG, 0700, "#!/bin/sh\n"},
                                       {"share/", AE_IFDIR, 0755},
                                       {"share/notes.txt", AE_IFREG, 0600, "n"}}),
                            out);
  ASSERT_TRUE(info) << info.error().message;
  EXPECT_EQ(info->version, "0.2.0");
  EXPECT_EQ(fs::status(out / "zelvora-desktop").permissions() & fs::perms::all, static_cast<fs::perms>(0755));
  EXPECT_EQ(fs::status(out / "share/notes.txt").permissions() & fs::perms::all, static_cast<fs::perms>(0644));
}

TEST(UpdatePackage, RefusesWhatIsNotAPlainProgramFolder) {
  const Entry info{"package.json", AE_IFREG, 0644, INFO};
  const Entry program{"zelvora-desktop", AE_IFREG, 0755, "#!/bin/sh\n"};
  struct Case {
    const char* what;
    std::vector<Entry> entries;
  };
  const std::vector<Case> cases = {
      {"a name climbing out", {info, program, {"../escaped", AE_IFREG, 0644, "x"}}},
      {"a name climbing out of a folder", {info, program, {"share/../../escaped", AE_IFREG, 0644, "x"}}},
      {"an absolute name", {info, program, {"/tmp/zelvora-escaped", AE_IFREG, 0644, "x"}}},
      {"a symbolic link", {info, program, {"escaped", AE_IFLNK, 0777, "", "/etc"}}},
      {"a hard link", {info, program, {"escaped", AE_IFREG, 0644, "", "zelvora-desktop", true}}},
      {"a device", {info, program, {"dev", AE_IFCHR, 0644}}},
      {"no package.json", {program}},
      {"another program's package.json",
       {{"package.json", AE_IFREG, 0644, R"({"name":"other","version":"0.2.0","target":"linux","arch":"x86_64"})"},
        program}},
      {"a package.json without a version", {{"package.json", AE_IFREG, 0644, R"({"name":"zelvora-desktop"})"}, program}},
      {"no program", {info}},
      {"a program that cannot run", {info, {"zelvora-desktop", AE_IFREG, 0644, "x"}}},
  };
  for (const auto& c : cases) {
    base::testing::TempDir dir;
    const auto out = dir.path() / "a" / "staged";
    fs::create_directories(out);
    auto unpacked = unpackPackage(archiveOf(c.entries), out);
    ASSERT_FALSE(unpacked) << c.what;
    EXPECT_EQ(unpacked.error().code, UPDATE_PACKAGE_INVALID) << c.what << ": " << unpacked.error().message;
    EXPECT_FALSE(fs::exists(dir.path() / "a" / "escaped")) << c.what;
    EXPECT_FALSE(fs::exists(dir.path() / "escaped")) << c.what;
  }
  EXPECT_FALSE(fs::exists("/tmp/zelvora-escaped"));
  base::testing::TempDir dir;
  EXPECT_EQ(unpackPackage("not an archive at all", dir.path()).error().code, UPDATE_PACKAGE_INVALID);
}

}  // namespace
}  // namespace zelvora::updater
