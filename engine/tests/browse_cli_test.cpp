// Browsing snapshots and restoring parts of them with the real program on
// temporary folders: ls, find, diff, restore of sub-paths and the conflict
// choices.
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

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeText(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// Relative path → "f:<content>", "d" or "l:<target>", links never followed.
std::map<std::string, std::string> contentsOf(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string rel = it->path().lexically_relative(root).string();
    const auto status = it->symlink_status();
    if (fs::is_symlink(status)) out[rel] = "l:" + fs::read_symlink(it->path()).string();
    else if (fs::is_directory(status)) out[rel] = "d";
    else out[rel] = "f:" + readAll(it->path());
  }
  return out;
}

// The entries of `from` at and below `prefix`, renamed to start with `to`
// (with `to` empty: the entries below `prefix`, relative to it).
std::map<std::string, std::string> moved(const std::map<std::string, std::string>& from, const std::string& prefix,
                                         const std::string& to) {
  std::map<std::string, std::string> out;
  for (const auto& [path, print] : from) {
    if (path == prefix && !to.empty()) out[to] = print;
    if (!path.starts_with(prefix + "/")) continue;
    const std::string rest = path.substr(prefix.size() + 1);
    out[to.empty() ? rest : to + "/" + rest] = print;
  }
  return out;
}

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
          std::vector<std::string>{"snapshot", "restore", at(c.path), target.string(), "--json"},
          std::vector<std::string>{"snapshot", "restore", at("tek bayt"), at(c.path), target.string()},
          std::vector<std::string>{"find", at(c.path), "x"}, std::vector<std::string>{"diff", id_, at(c.path)},
          std::vector<std::string>{"snapshot", "verify", at(c.path), "--target=" + target.string()}}) {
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

TEST_F(Browsing, RestoresAFileAFolderOrSeveralEntriesExactly) {
  const auto source = fingerprint(source_);
  const std::string ledger = "Muhasebe 2024/Şirket Defteri ğüşıöç İ.txt";
  struct Case {
    const char* what;
    std::vector<std::string> sources;
    std::string target;                           // below the case's folder
    std::string compared;                         // the folder whose contents are compared
    std::map<std::string, std::string> expected;  // below `compared`
    int files;
  };
  const Case cases[] = {
      {"a nested file as the named file", {at("Muhasebe 2024/Ocak ayı/yedek.bak")}, "iç/kopya.bak", "iç",
       {{"kopya.bak", source.at("Muhasebe 2024/Ocak ayı/yedek.bak")}}, 1},
      {"a folder into the named folder", {at("Muhasebe 2024")}, "M", "M", moved(source, "Muhasebe 2024", ""), 3},
      {"a link as a link", {at("kırık bağlantı")}, "l/bağ", "l", {{"bağ", source.at("kırık bağlantı")}}, 0},
      {"several entries into a folder",
       {at("Muhasebe 2024/Ocak ayı"), at(ledger), at("defter bağlantısı"), at("boş klasör")},
       "seçilenler",
       "seçilenler",
       [&] {
         auto m = moved(source, "Muhasebe 2024/Ocak ayı", "Ocak ayı");
         m["Şirket Defteri ğüşıöç İ.txt"] = source.at(ledger);
         m["defter bağlantısı"] = source.at("defter bağlantısı");
         m["boş klasör"] = source.at("boş klasör");
         return m;
       }(),
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path root = dir_ / ("case-" + randomHex(3));
    std::vector<std::string> args = {"snapshot", "restore"};
    args.insert(args.end(), c.sources.begin(), c.sources.end());
    args.insert(args.end(), {(root / c.target).string(), "--json"});
    auto r = kopia(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto report = json::parse(r.out);
    EXPECT_EQ(report["files"], c.files);
    EXPECT_EQ(report["verified"], c.files);
    EXPECT_EQ(report["errors"], json::array());
    EXPECT_EQ(report["target"], (root / c.target).string());
    EXPECT_EQ(fingerprint(root / c.compared), c.expected);

    // verify --target finds the same entries where restore put them.
    std::vector<std::string> check = {"snapshot", "verify"};
    check.insert(check.end(), c.sources.begin(), c.sources.end());
    check.insert(check.end(), {"--target=" + (root / c.target).string(), "--json"});
    auto v = kopia(check);
    ASSERT_EQ(v.exitCode, 0) << v.err;
    EXPECT_EQ(json::parse(v.out)["verified"], c.files);
    EXPECT_EQ(json::parse(v.out)["problems"], json::array());
  }
  {
    // A restored part changed afterwards is named by where it lies below the target.
    const fs::path root = dir_ / "değişen";
    ASSERT_EQ(kopia({"snapshot", "restore", at("Muhasebe 2024/Ocak ayı"), at(ledger), root.string()}).exitCode, 0);
    writeText(root / "Şirket Defteri ğüşıöç İ.txt", "başka");
    fs::remove_all(root / "Ocak ayı");
    auto v = kopia({"snapshot", "verify", at("Muhasebe 2024/Ocak ayı"), at(ledger), "--target=" + root.string(), "--json"});
    EXPECT_EQ(v.exitCode, 1);
    EXPECT_THAT(v.err, HasSubstr("[CORRUPT]"));
    EXPECT_EQ(json::parse(v.out)["problems"],
              json({"Ocak ayı: folder missing", "Şirket Defteri ğüşıöç İ.txt: content differs"}));
  }
  // Entries restored together must have different names and be parts, not the whole.
  for (const std::vector<std::string>& sources :
       {std::vector<std::string>{at("küçük.bin"), at("Muhasebe 2024/küçük kopyası.bin"), at("küçük.bin")},
        std::vector<std::string>{id_, at("küçük.bin")}}) {
    std::vector<std::string> args = {"snapshot", "restore"};
    args.insert(args.end(), sources.begin(), sources.end());
    args.push_back((dir_ / "olmaz").string());
    auto r = kopia(args);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(r.err, HasSubstr("[USAGE]"));
  }
  EXPECT_FALSE(fs::exists(dir_ / "olmaz"));
}

// A folder to restore, and a target that already holds a different file, an
// identical file, a file where a folder goes and a link (to a file outside)
// where a file goes.
class Conflicts : public EngineCli {
 protected:
  void SetUp() override {
    EngineCli::SetUp();
    createRepository();
    fs::create_directories(source_ / "Ocak");
    writeText(source_ / "rapor.pdf", "yeni rapor");
    writeText(source_ / "aynı.txt", "aynı içerik");
    fs::last_write_time(source_ / "aynı.txt", fs::last_write_time(source_ / "aynı.txt") - std::chrono::hours(30));
    writeText(source_ / "Ocak" / "fatura.xml", "<fatura/>");
    writeText(source_ / "bağ.txt", "bağın yerindeki dosya");
    id_ = snapshot(source_);
    target_ = dir_ / "hedef";
  }

  void prepareTarget() {
    fs::remove_all(target_);
    fs::create_directories(target_);
    writeText(dir_ / "dışarıda.txt", "dokunulmamalı");
    writeText(target_ / "rapor.pdf", "eski rapor");
    writeText(target_ / "aynı.txt", "aynı içerik");
    writeText(target_ / "Ocak", "klasörün yerinde bir dosya");
    fs::create_symlink("../dışarıda.txt", target_ / "bağ.txt");
  }

  std::string id_;
  fs::path target_;
};

TEST_F(Conflicts, EachChoiceKeepsReplacesOrSkipsAndNothingIsWrittenThroughALink) {
  const std::map<std::string, std::string> before = {
      {"rapor.pdf", "f:eski rapor"},
      {"aynı.txt", "f:aynı içerik"},
      {"Ocak", "f:klasörün yerinde bir dosya"},
      {"bağ.txt", "l:../dışarıda.txt"},
  };
  struct Case {
    std::vector<std::string> flags;
    std::map<std::string, std::string> after;
    std::vector<std::string> overwritten, skipped;
    std::vector<std::pair<std::string, std::string>> renamed;
    int unchangedAgain;  // files and links found in place when run again
  };
  auto with = [&](std::map<std::string, std::string> added) {
    added.insert(before.begin(), before.end());
    return added;
  };
  const Case cases[] = {
      {{},  // overwriting is the default, as for a whole restore
       {{"rapor.pdf", "f:yeni rapor"},
        {"aynı.txt", "f:aynı içerik"},
        {"Ocak", "d"},
        {"Ocak/fatura.xml", "f:<fatura/>"},
        {"bağ.txt", "f:bağın yerindeki dosya"}},
       {"Ocak", "bağ.txt", "rapor.pdf"},
       {},
       {},
       4},
      {{"--on-conflict=rename"},
       with({{"rapor (geri yüklendi).pdf", "f:yeni rapor"},
             {"Ocak (geri yüklendi)", "d"},
             {"Ocak (geri yüklendi)/fatura.xml", "f:<fatura/>"},
             {"bağ (geri yüklendi).txt", "f:bağın yerindeki dosya"}}),
       {},
       {},
       {{"Ocak", "Ocak (geri yüklendi)"}, {"bağ.txt", "bağ (geri yüklendi).txt"},
        {"rapor.pdf", "rapor (geri yüklendi).pdf"}},
       4},
      {{"--on-conflict=skip"}, before, {}, {"Ocak", "bağ.txt", "rapor.pdf"}, {}, 1},
  };
  auto absolute = [&](std::vector<std::string> rel) {
    for (auto& p : rel) p = (target_ / p).string();
    std::sort(rel.begin(), rel.end());
    return rel;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags.empty() ? "default" : c.flags[0]);
    prepareTarget();
    for (int run = 0; run < 2; ++run) {
      std::vector<std::string> args = {"snapshot", "restore", id_, target_.string(), "--json"};
      args.insert(args.end(), c.flags.begin(), c.flags.end());
      auto r = kopia(args);
      ASSERT_EQ(r.exitCode, 0) << r.err;
      auto report = json::parse(r.out);
      EXPECT_EQ(contentsOf(target_), c.after) << "run " << run;
      EXPECT_EQ(readAll(dir_ / "dışarıda.txt"), "dokunulmamalı");
      // The file already in place is left, but takes the snapshot's time.
      EXPECT_EQ(fs::last_write_time(target_ / "aynı.txt"), fs::last_write_time(source_ / "aynı.txt"));
      // Run again with everything in place: nothing is written twice, and
      // the report still says where each entry is.
      EXPECT_EQ(report["unchanged"], run == 0 ? 1 : c.unchangedAgain);  // aynı.txt the first time
      EXPECT_EQ(report["onConflict"], c.flags.empty() ? "overwrite" : c.flags[0].substr(14));
      EXPECT_EQ(report["overwritten"].get<std::vector<std::string>>(),
                absolute(run == 0 ? c.overwritten : std::vector<std::string>{}));
      EXPECT_EQ(report["skipped"].get<std::vector<std::string>>(), absolute(c.skipped));
      std::vector<std::pair<std::string, std::string>> renamed;
      for (const auto& item : report["renamed"]) renamed.emplace_back(item["path"], item["restoredAs"]);
      std::sort(renamed.begin(), renamed.end());
      std::vector<std::pair<std::string, std::string>> expected;
      for (const auto& [from, as] : c.renamed) expected.emplace_back((target_ / from).string(), (target_ / as).string());
      EXPECT_EQ(renamed, expected);
    }
  }
  auto bad = kopia({"snapshot", "restore", id_, target_.string(), "--on-conflict=merge"});
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_THAT(bad.err, HasSubstr("[USAGE]"));
}

TEST_F(Conflicts, AFileKeptBesideAnotherTakesTheNextFreeName) {
  prepareTarget();
  writeText(target_ / "rapor (geri yüklendi).pdf", "başka bir sürüm");
  auto r = kopia({"snapshot", "restore", id_ + "/rapor.pdf", (target_ / "rapor.pdf").string(), "--on-conflict=rename",
                  "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(readAll(target_ / "rapor.pdf"), "eski rapor");
  EXPECT_EQ(readAll(target_ / "rapor (geri yüklendi).pdf"), "başka bir sürüm");
  EXPECT_EQ(readAll(target_ / "rapor (geri yüklendi 2).pdf"), "yeni rapor");
  EXPECT_EQ(json::parse(r.out)["renamed"][0]["restoredAs"], (target_ / "rapor (geri yüklendi 2).pdf").string());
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
