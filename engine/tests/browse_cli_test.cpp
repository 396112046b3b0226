// Browsing snapshots with the real program on temporary folders: ls, find
// and diff.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "engine/repo/snapshot.h"
#include "engine/tests/cli_fixture.h"

namespace zelvora::engine::testing {
namespace {
namespace fs = std::filesystem;
using ::testing::HasSubstr;
using json = nlohmann::json;

void writeText(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// The record ls prints for a path of the source folder.
json expectedEntry(const fs::path& path, const std::string& rel) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  const std::int64_t mtime = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  std::uint64_t size = 0;
  std::string type = "file";
  if (S_ISDIR(st.st_mode)) {
    type = "dir";
    for (auto& e : fs::recursive_directory_iterator(path))
      if (e.is_regular_file() && !e.is_symlink()) size += e.file_size();
  } else if (S_ISLNK(st.st_mode)) {
    type = "symlink";
  } else {
    size = static_cast<std::uint64_t>(st.st_size);
  }
  json j = {{"name", path.filename().string()}, {"path", rel},  {"type", type},
            {"size", size},                      {"mtime", rfc3339(mtime)}, {"mode", fmt::format("0{:o}", st.st_mode & 07777)}};
  if (type == "symlink") j["target"] = fs::read_symlink(path).string();
  return j;
}

class Browsing : public EngineCli {
 protected:
  void SetUp() override {
    EngineCli::SetUp();
    createRepository();
    generateTree(source_, 31);
    id_ = snapshot(source_);
    ASSERT_FALSE(id_.empty());
  }

  json kopiaJson(const std::vector<std::string>& args) {
    auto r = kopia(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    auto j = json::parse(r.out, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << r.out;
    return j;
  }

  std::string at(const std::string& path) const { return path.empty() ? id_ : id_ + "/" + path; }

  std::string id_;
};

TEST_F(Browsing, ListingShowsEachFolderAsTheSourceHadIt) {
  const std::string deepest = [] {
    std::string p = "derin";
    for (int i = 0; i < 24; ++i) p += "/seviye " + std::to_string(i);
    return p;
  }();
  for (const std::string& rel : {std::string(), std::string("Muhasebe 2024"), std::string("Muhasebe 2024/Ocak ayı"),
                                 std::string("boş klasör"), deepest}) {
    SCOPED_TRACE(rel);
    const fs::path folder = rel.empty() ? source_ : source_ / rel;
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    json expected = json::array();
    for (const auto& name : names) expected.push_back(expectedEntry(folder / name, rel.empty() ? name : rel + "/" + name));

    json listed = kopiaJson({"ls", at(rel), "--json"});
    EXPECT_EQ(listed["snapshot"], id_);
    EXPECT_EQ(listed["path"], rel);
    EXPECT_EQ(listed["type"], "dir");
    EXPECT_EQ(listed["total"], names.size());
    EXPECT_EQ(listed["entries"], expected);
  }

  // Pages of the name-ordered listing.
  json all = kopiaJson({"ls", id_, "--json"})["entries"];
  ASSERT_GE(all.size(), 8u);
  json page = kopiaJson({"ls", id_, "--offset=2", "--limit=3", "--json"});
  EXPECT_EQ(page["total"], all.size());
  EXPECT_EQ(page["offset"], 2);
  EXPECT_EQ(page["entries"], json(std::vector<json>(all.begin() + 2, all.begin() + 5)));
  EXPECT_EQ(kopiaJson({"ls", id_, "--offset=1000", "--json"})["entries"], json::array());

  // A file or a link lists itself; a link is shown, never followed.
  for (const std::string rel : {"tek bayt", "defter bağlantısı", "kırık bağlantı"}) {
    json one = kopiaJson({"ls", at(rel), "--json"});
    EXPECT_EQ(one["entries"], json::array({expectedEntry(source_ / rel, rel)})) << rel;
  }
  auto text = kopia({"ls", id_});
  EXPECT_THAT(text.out, HasSubstr("defter bağlantısı -> Muhasebe 2024/Şirket Defteri ğüşıöç İ.txt"));
  EXPECT_THAT(text.out, HasSubstr("boş klasör/"));
}

TEST_F(Browsing, MissingPathsFailWithTheirCodeAndWriteNothing) {
  const fs::path target = dir_ / "hedef";
  struct Case {
    std::string path;
    const char* code;
  };
  const Case cases[] = {
      {"yok", "[PATH_NOT_FOUND]"},
      {"Muhasebe 2024/yok.txt", "[PATH_NOT_FOUND]"},
      {"tek bayt/altında", "[PATH_NOT_FOUND]"},           // a file is not a folder
      {"defter bağlantısı/altında", "[PATH_NOT_FOUND]"},  // links are not followed
      {"Muhasebe 2024/../tek bayt", "[USAGE]"},
  };
  for (const auto& c : cases) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"ls", at(c.path), "--json"},
          std::vector<std::string>{"find", at(c.path), "x"}, std::vector<std::string>{"diff", id_, at(c.path)}}) {
      SCOPED_TRACE(args[0] + " " + c.path);
      auto r = kopia(args);
      EXPECT_EQ(r.exitCode, 1);
      EXPECT_THAT(r.err, HasSubstr(c.code));
      EXPECT_EQ(lineCount(r.err), 1u) << r.err;
      EXPECT_EQ(r.out, "");
    }
  }
  EXPECT_FALSE(fs::exists(target));
}

TEST_F(Browsing, DiffNamesExactlyWhatChangedAndReadsOnlyChangedFolders) {
  // Content changed (same size), removed, added with a new folder, a link
  // retargeted; a new time and a new mode alone are not changes.
  writeRandomFile(source_ / "küçük.bin", 100 * 1024, 777);
  fs::remove(source_ / "tek bayt");
  fs::create_directories(source_ / "yeni" / "alt");
  writeText(source_ / "yeni" / "alt" / "dosya.txt", "yeni dosya");
  fs::remove(source_ / "kırık bağlantı");
  fs::create_symlink("başka/hedef", source_ / "kırık bağlantı");
  fs::last_write_time(source_ / "çalıştır.sh", fs::file_time_type::clock::now());
  fs::permissions(source_ / "salt okunur.txt", fs::perms::owner_read | fs::perms::owner_write);
  const std::string id2 = snapshot(source_);

  json diff = kopiaJson({"diff", id_, id2, "--json"});
  std::vector<std::string> got;
  for (const auto& c : diff["changes"])
    got.push_back(c["change"].get<std::string>() + " " + c["type"].get<std::string>() + " " + c["path"].get<std::string>());
  EXPECT_EQ(got, (std::vector<std::string>{"changed file küçük.bin", "changed symlink kırık bağlantı",
                                           "removed file tek bayt", "added dir yeni", "added dir yeni/alt",
                                           "added file yeni/alt/dosya.txt"}));
  const auto& changedFile = diff["changes"][0];
  EXPECT_EQ(changedFile["size"], 100 * 1024);
  EXPECT_EQ(changedFile["previousSize"], 100 * 1024);
  EXPECT_EQ(diff["summary"], json({{"added", 1}, {"removed", 1}, {"changed", 2}, {"addedBytes", 10},
                                   {"removedBytes", 1}, {"changedBytes", 100 * 1024}}));
  // The two roots and the two new folders; every unchanged folder is skipped by its id.
  EXPECT_EQ(diff["treesRead"], 4);

  json same = kopiaJson({"diff", id2, id2, "--json"});
  EXPECT_EQ(same["changes"], json::array());
  EXPECT_EQ(same["treesRead"], 0);
  json folder = kopiaJson({"diff", id_ + "/Muhasebe 2024", id2 + "/Muhasebe 2024", "--json"});
  EXPECT_EQ(folder["changes"], json::array());
  EXPECT_THAT(kopia({"diff", id_, id2}).out, HasSubstr("removed file tek bayt (1 bytes)"));
}

TEST_F(Browsing, FindMatchesNamesWithoutCaseOrTurkishMarksUpToTheLimit) {
  const std::string ledger = "Muhasebe 2024/Şirket Defteri ğüşıöç İ.txt";
  struct Case {
    std::string where;
    std::string pattern;
    std::vector<std::string> paths;
  };
  const Case cases[] = {
      {"", "sirket defteri", {ledger}},
      {"", "ŞİRKET DEFTERİ GUSIOC I", {ledger}},
      {"", "küçük", {"Muhasebe 2024/küçük kopyası.bin", "küçük.bin"}},
      {"", "*.BIN", {"Muhasebe 2024/küçük kopyası.bin", "küçük.bin"}},
      {"", "?ek bayt", {"tek bayt"}},
      {"", "bayt*x", {}},
      {"Muhasebe 2024", "KUCUK", {"Muhasebe 2024/küçük kopyası.bin"}},
      {"", "ocak AYI", {"Muhasebe 2024/Ocak ayı"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    json found = kopiaJson({"find", at(c.where), c.pattern, "--json"});
    std::vector<std::string> paths;
    for (const auto& m : found["matches"]) paths.push_back(m["path"]);
    EXPECT_EQ(paths, c.paths);
    EXPECT_EQ(found["truncated"], false);
  }
  json one = kopiaJson({"find", id_, "küçük", "--json"})["matches"][1];
  EXPECT_EQ(one, expectedEntry(source_ / "küçük.bin", "küçük.bin"));

  json everything = kopiaJson({"find", id_, "*", "--limit=0", "--json"});
  EXPECT_EQ(everything["matches"].size(), 9u + 2u + 28u);  // files, links, folders below the root
  json limited = kopiaJson({"find", id_, "*", "--limit=3", "--json"});
  EXPECT_EQ(limited["truncated"], true);
  ASSERT_EQ(limited["matches"].size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(limited["matches"][i], everything["matches"][i]);
  EXPECT_EQ(kopia({"find", id_, "x", "--limit=-1"}).exitCode, 1);
}

}  // namespace
}  // namespace zelvora::engine::testing
