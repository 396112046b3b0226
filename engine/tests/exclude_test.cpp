// What a backup job's exclude patterns leave out: the rules on their own (a
// table), then the real program backing up a tree with the presets' patterns
// and restoring exactly the rest.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/ops/exclude_rules.h"
#include "engine/tests/cli_fixture.h"

namespace zelvora::engine::testing {
namespace {

namespace fs = std::filesystem;

TEST(ExcludeRules, MatchNamesAtAnyDepthFoldersByTrailingSlashAndAnchoredPaths) {
  struct Case {
    std::vector<std::string> patterns;
    const char* path;
    bool folder;
    bool excluded;
  };
  const Case cases[] = {
      {{"*.log"}, "hata.log", false, true},
      {{"*.log"}, "2024/ocak/HATA.LOG", false, true},         // any depth, ASCII case ignored
      {{"*.log"}, "hata.log.xlsx", false, false},              // the whole name must match
      {{"temp/"}, "Temp", true, true},                         // presets write "temp/" and "Temp/"
      {{"temp/"}, "a/b/temp", true, true},
      {{"temp/"}, "temp", false, false},                       // a file named temp stays
      {{"Cache\\"}, "x/cache", true, true},                    // a Windows separator reads as "/"
      {{"arsiv/2019"}, "arsiv/2019", true, true},              // a slash inside anchors at the source
      {{"arsiv/2019"}, "eski/arsiv/2019", true, false},
      {{"/logs"}, "logs", true, true},
      {{"/logs"}, "a/logs", true, false},
      {{"**/logs/"}, "a/logs", true, true},
      {{"ş*.tmp"}, "şube.tmp", false, true},
      {{"ş*.tmp"}, "Şube.tmp", false, false},                  // only ASCII letters fold
      {{"  ", ""}, "anything", false, false},                  // blank patterns say nothing
      {{"*.bak", "_temp/"}, "d/_temp", true, true},
      {{"*.bak", "_temp/"}, "d/_temp.bak", false, true},
      {{"*.bak", "_temp/"}, "d/temp", true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExcludeRules(c.patterns).matches(c.path, c.folder), c.excluded)
        << c.patterns.front() << " / " << c.path;
  }
}

void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

TEST_F(EngineCli, ExcludedNamesAreLeftOutAndEverythingElseRestores) {
  createRepository();
  write(source_ / "cari.xlsx", "cari");
  write(source_ / "ocak" / "fatura.xml", "fatura");
  write(source_ / "ocak" / "servis.log", "log");
  write(source_ / "Temp" / "kilit.tmp", "tmp");
  write(source_ / "ocak" / "temp", "a file named temp");
  write(source_ / "LOGO_TEMP" / "ic" / "veri.dat", "veri");

  auto created = kopia({"snapshot", "create", source_.string(), "--json", "--exclude=*.log", "--exclude=temp/",
                        "--exclude=*.tmp", "--exclude=logo_temp/"});
  ASSERT_EQ(created.exitCode, 0) << created.err;
  EXPECT_EQ(created.err.find("WARNING"), std::string::npos) << created.err;  // left out by choice, not skipped
  const std::string id = nlohmann::json::parse(created.out)["id"];

  auto expected = fingerprint(source_);
  for (const char* left : {"Temp", "Temp/kilit.tmp", "LOGO_TEMP", "LOGO_TEMP/ic", "LOGO_TEMP/ic/veri.dat",
                           "ocak/servis.log"}) {
    ASSERT_EQ(expected.erase(left), 1u) << left;
  }
  expectRestoresTo(id, expected);

  // A later snapshot without patterns holds what the earlier one left out.
  auto again = kopia({"snapshot", "create", source_.string(), "--json"});
  ASSERT_EQ(again.exitCode, 0) << again.err;
  expectRestoresTo(nlohmann::json::parse(again.out)["id"], fingerprint(source_));
}

}  // namespace
}  // namespace zelvora::engine::testing
