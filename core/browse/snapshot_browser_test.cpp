// The snapshot browser on the build's real engine: listings that match the
// source (Turkish names, an empty folder, links shown as links), pages and
// orders cut from one engine run per folder, search, the differences between
// two snapshots, previews of small text files, and the failures a page meets.
#include "core/browse/snapshot_browser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <set>

#include "core/browse/testing/browse_fixture.h"

namespace zelvora::browse {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
namespace fs = std::filesystem;
using testing::writeFile;

// Passes every run to the sidecar and counts them: the browser's promise is
// one engine run per folder, however it is paged or sorted.
class CountingExecutor final : public kopia::KopiaExecutor {
 public:
  explicit CountingExecutor(std::shared_ptr<const kopia::KopiaExecutor> inner) : inner_(std::move(inner)) {}
  std::expected<kopia::KopiaExecResult, kopia::KopiaError> run(const std::vector<std::string>& args,
                                                               const kopia::KopiaExecOptions& options) const override {
    ++runs;
    return inner_->run(args, options);
  }
  std::expected<void, kopia::KopiaError> stream(const std::vector<std::string>& args,
                                                const kopia::KopiaExecOptions& options,
                                                const kopia::KopiaChunkHandler& onChunk) const override {
    ++runs;
    return inner_->stream(args, options, onChunk);
  }
  mutable std::atomic<int> runs{0};

 private:
  std::shared_ptr<const kopia::KopiaExecutor> inner_;
};

std::vector<std::string> namesOf(const BrowsePage& page) {
  std::vector<std::string> out;
  for (const auto& e : page.entries) out.push_back(e.name);
  return out;
}

class Browser : public testing::EngineRepo {
 protected:
  void SetUp() override {
    EngineRepo::SetUp();
    if (IsSkipped()) return;
    source_ = dir_.path() / "Mükellef Arşivi";
    writeFile(source_ / "Şirket Defteri.txt", "yevmiye\n");
    writeFile(source_ / "büyük.bin", std::string(300, 'x'));
    writeFile(source_ / "aylık rapor.pdf", std::string(20, 'p'));
    writeFile(source_ / "E-Fatura" / "2025 Ocak" / "FTR2025000000001.xml", INVOICE);
    writeFile(source_ / "E-Fatura" / "2025 Ocak" / "FTR2025000000002.xml", "<Invoice>2</Invoice>");
    writeFile(source_ / "çek listesi" / "liste.csv", "no;tutar\n");
    fs::create_directories(source_ / "Boş Klasör");
    fs::create_symlink("Şirket Defteri.txt", source_ / "defter bağlantısı");
    for (int i = 1; i <= 250; ++i) writeFile(source_ / "Kalabalık" / ("belge " + std::to_string(i) + ".txt"), "b");
    id_ = snapshot(source_);
    ASSERT_FALSE(id_.empty());
    counting_ = std::make_shared<CountingExecutor>(executor_);
    browser_.emplace(vault_, counting_);
  }

  static constexpr const char* INVOICE =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Invoice><cbc:ID>FTR2025000000001</cbc:ID>"
      "<Note>Müşteri: Çağrı Öztürk &amp; Şürekası</Note></Invoice>\n";

  fs::path source_;
  std::string id_;
  std::shared_ptr<CountingExecutor> counting_;
  std::optional<SnapshotBrowser> browser_;
};

TEST_F(Browser, ListsTheSourceTreeFoldersFirstInTurkishOrder) {
  auto root = browser_->list(id_, "", {});
  ASSERT_TRUE(root) << root.error().message;
  EXPECT_EQ(root->type, EntryType::Folder);
  EXPECT_EQ(root->total, 8U);
  EXPECT_EQ(root->folders, 4U);
  EXPECT_THAT(namesOf(*root), ElementsAre("Boş Klasör", "çek listesi", "E-Fatura", "Kalabalık", "aylık rapor.pdf",
                                          "büyük.bin", "defter bağlantısı", "Şirket Defteri.txt"));
  EXPECT_FALSE(root->truncated);
  for (const auto& e : root->entries) {
    SCOPED_TRACE(e.name);
    EXPECT_EQ(e.path, e.name);
    const auto status = fs::symlink_status(source_ / e.name);
    if (e.name == "defter bağlantısı") {
      EXPECT_EQ(e.type, EntryType::Symlink);
      EXPECT_EQ(e.target, "Şirket Defteri.txt");
    } else if (fs::is_directory(status)) {
      EXPECT_EQ(e.type, EntryType::Folder);
    } else {
      EXPECT_EQ(e.type, EntryType::File);
      EXPECT_EQ(e.size, fs::file_size(source_ / e.name));
    }
  }
  auto empty = browser_->list(id_, "Boş Klasör", {});
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->total, 0U);
  EXPECT_EQ(empty->entries.size(), 0U);

  auto nested = browser_->list(id_, "E-Fatura/2025 Ocak", {});
  ASSERT_TRUE(nested);
  EXPECT_THAT(namesOf(*nested), ElementsAre("FTR2025000000001.xml", "FTR2025000000002.xml"));
  EXPECT_EQ(nested->entries[0].path, "E-Fatura/2025 Ocak/FTR2025000000001.xml");

  // A file lists itself.
  auto file = browser_->list(id_, "büyük.bin", {});
  ASSERT_TRUE(file);
  EXPECT_EQ(file->type, EntryType::File);
  ASSERT_EQ(file->entries.size(), 1U);
  EXPECT_EQ(file->entries[0].size, 300U);
}

TEST_F(Browser, PagesAndOrdersComeFromOneEngineRunPerFolder) {
  const int before = counting_->runs;
  std::vector<std::string> all;
  for (std::uint64_t offset = 0; offset < 250; offset += 100) {
    auto page = browser_->list(id_, "Kalabalık", {.offset = offset, .limit = 100});
    ASSERT_TRUE(page) << page.error().message;
    EXPECT_EQ(page->total, 250U);
    EXPECT_EQ(page->offset, offset);
    for (auto& name : namesOf(*page)) all.push_back(name);
  }
  ASSERT_EQ(all.size(), 250U);
  EXPECT_EQ(all[0], "belge 1.txt");
  EXPECT_EQ(all[1], "belge 2.txt");  // by number, not "belge 10.txt"
  EXPECT_EQ(all[249], "belge 250.txt");
  EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), 250U);

  // Other orders: folders stay first; within each group by the column.
  auto bySize = browser_->list(id_, "", {.offset = 0, .limit = 100, .sort = SortColumn::Size, .descending = true});
  ASSERT_TRUE(bySize);
  ASSERT_GE(bySize->entries.size(), 5U);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(bySize->entries[i].type, EntryType::Folder);
  EXPECT_EQ(bySize->entries[0].name, "Kalabalık");   // 250 bytes below it, the largest folder
  EXPECT_EQ(bySize->entries[3].name, "Boş Klasör");  // nothing below it
  EXPECT_EQ(bySize->entries[4].name, "büyük.bin");
  auto byName = browser_->list(id_, "", {.offset = 0, .limit = 100, .sort = SortColumn::Name, .descending = true});
  ASSERT_TRUE(byName);
  EXPECT_EQ(byName->entries[0].name, "Kalabalık");
  EXPECT_EQ(byName->entries.back().name, "aylık rapor.pdf");
  auto byTime = browser_->list(id_, "", {.offset = 0, .limit = 100, .sort = SortColumn::Modified, .descending = false});
  ASSERT_TRUE(byTime);
  for (std::size_t i = 5; i < byTime->entries.size(); ++i)
    EXPECT_LE(byTime->entries[i - 1].mtime, byTime->entries[i].mtime);

  // An offset past the end gives an empty page, not an error.
  auto past = browser_->list(id_, "Kalabalık", {.offset = 999, .limit = 10});
  ASSERT_TRUE(past);
  EXPECT_EQ(past->offset, 250U);
  EXPECT_TRUE(past->entries.empty());
  EXPECT_EQ(counting_->runs - before, 2);  // "Kalabalık" and the root, once each
}

TEST_F(Browser, FindsNamesIgnoringCaseAndTurkishMarks) {
  auto found = browser_->find(id_, "", "sirket", {});
  ASSERT_TRUE(found) << found.error().message;
  EXPECT_THAT(namesOf(*found), ElementsAre("Şirket Defteri.txt"));
  EXPECT_EQ(found->pattern, "sirket");

  auto invoices = browser_->find(id_, "E-Fatura", "*.xml", {});
  ASSERT_TRUE(invoices);
  EXPECT_THAT(namesOf(*invoices), ElementsAre("FTR2025000000001.xml", "FTR2025000000002.xml"));
  EXPECT_EQ(invoices->entries[1].path, "E-Fatura/2025 Ocak/FTR2025000000002.xml");

  auto none = browser_->find(id_, "", "yok böyle bir ad", {});
  ASSERT_TRUE(none);
  EXPECT_EQ(none->total, 0U);
  EXPECT_FALSE(none->truncated);
}

TEST_F(Browser, NamesTheChangesBetweenTwoSnapshots) {
  writeFile(source_ / "büyük.bin", std::string(310, 'y'));                 // changed
  fs::remove(source_ / "aylık rapor.pdf");                                 // removed
  writeFile(source_ / "E-Fatura" / "2025 Şubat" / "FTR2025000000003.xml", "<Invoice>3</Invoice>");  // added
  fs::last_write_time(source_ / "Şirket Defteri.txt", fs::file_time_type::clock::now());  // a new time only: no change
  const std::string later = snapshot(source_);
  ASSERT_FALSE(later.empty());

  auto diff = browser_->diff(id_, later, "", 0, 100);
  ASSERT_TRUE(diff) << diff.error().message;
  std::vector<std::string> seen;
  for (const auto& item : diff->items) seen.push_back(std::string(changeName(item.change)) + " " + item.entry.path);
  EXPECT_THAT(seen, ElementsAre("added E-Fatura/2025 Şubat", "added E-Fatura/2025 Şubat/FTR2025000000003.xml",
                                "removed aylık rapor.pdf", "changed büyük.bin"));
  EXPECT_EQ(diff->summary.added, 1U);
  EXPECT_EQ(diff->summary.removed, 1U);
  EXPECT_EQ(diff->summary.changed, 1U);
  EXPECT_EQ(diff->items[3].previousSize, 300U);
  EXPECT_EQ(diff->items[3].entry.size, 310U);

  auto same = browser_->diff(id_, id_, "", 0, 100);
  ASSERT_TRUE(same);
  EXPECT_EQ(same->total, 0U);
}

TEST_F(Browser, PreviewsSmallTextFilesOnlyAndLeavesNoCopyBehind) {
  writeFile(source_ / "eski.txt", "\xDE" "irket");
  writeFile(source_ / "resim.png", std::string("\x89PNG\r\n\x1a\n\0\0", 10));
  writeFile(source_ / "büyük.xml", std::string(PREVIEW_MAX_BYTES + 1, 'a'));
  const std::string id = snapshot(source_);
  ASSERT_FALSE(id.empty());

  auto invoice = browser_->preview(id, "E-Fatura/2025 Ocak/FTR2025000000001.xml");
  ASSERT_TRUE(invoice) << invoice.error().code << " " << invoice.error().message;
  EXPECT_EQ(invoice->text, INVOICE);
  EXPECT_EQ(invoice->encoding, "utf-8");
  EXPECT_EQ(invoice->name, "FTR2025000000001.xml");

  // From a listed folder the entry's record is already known.
  ASSERT_TRUE(browser_->list(id, "", {}));
  auto legacy = browser_->preview(id, "eski.txt");
  ASSERT_TRUE(legacy);
  EXPECT_EQ(legacy->text, "Şirket");
  EXPECT_EQ(legacy->encoding, "windows-1254");

  const struct {
    const char* path;
    const char* code;
  } refused[] = {
      {"resim.png", BROWSE_PREVIEW_NOT_TEXT},          {"büyük.xml", BROWSE_PREVIEW_TOO_LARGE},
      {"E-Fatura", BROWSE_PREVIEW_NOT_FILE},           {"defter bağlantısı", BROWSE_PREVIEW_NOT_FILE},
      {"", BROWSE_PREVIEW_NOT_FILE},                   {"yok.xml", BROWSE_PATH_NOT_FOUND},
      {"E-Fatura/../büyük.bin", BROWSE_INVALID_ARGUMENT},
  };
  for (const auto& c : refused) {
    auto got = browser_->preview(id, c.path);
    ASSERT_FALSE(got) << c.path;
    EXPECT_EQ(got.error().code, c.code) << c.path;
  }
  // Nothing of the private copies is left beside the configuration.
  for (const auto& e : fs::directory_iterator(fs::path(config()).parent_path()))
    EXPECT_FALSE(e.path().filename().string().starts_with(".zelvora-onizleme-")) << e.path();
}

TEST_F(Browser, FailuresCarryCodesThePageDecidesBy) {
  const struct {
    const char* what;
    std::function<base::Result<BrowsePage>()> call;
    const char* code;
    bool runsEngine;
  } cases[] = {
      {"a missing folder", [&] { return browser_->list(id_, "E-Fatura/yok", {}); }, BROWSE_PATH_NOT_FOUND, true},
      {"a file's child", [&] { return browser_->list(id_, "büyük.bin/iç", {}); }, BROWSE_PATH_NOT_FOUND, true},
      {"through a link", [&] { return browser_->list(id_, "defter bağlantısı/x", {}); }, BROWSE_PATH_NOT_FOUND, true},
      {"an unknown snapshot", [&] { return browser_->list("k0123456789abcdef", "", {}); }, BROWSE_SNAPSHOT_NOT_FOUND, true},
      {"a parent step", [&] { return browser_->list(id_, "E-Fatura/..", {}); }, BROWSE_INVALID_ARGUMENT, false},
      {"a leading slash", [&] { return browser_->list(id_, "/E-Fatura", {}); }, BROWSE_INVALID_ARGUMENT, false},
      {"an option for an id", [&] { return browser_->list("--help", "", {}); }, BROWSE_INVALID_ARGUMENT, false},
      {"an option for a pattern", [&] { return browser_->find(id_, "", "--limit=0", {}); }, BROWSE_INVALID_ARGUMENT, false},
      {"a page too long", [&] { return browser_->list(id_, "", {.offset = 0, .limit = PAGE_MAX + 1}); },
       BROWSE_INVALID_ARGUMENT, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int before = counting_->runs;
    auto got = c.call();
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().code, c.code) << got.error().message;
    if (!c.runsEngine) {
      EXPECT_EQ(counting_->runs, before);
    }
  }

  // A locked vault answers nothing, not even what was listed before.
  ASSERT_TRUE(browser_->list(id_, "", {}));
  vault_.lock();
  auto locked = browser_->list(id_, "", {});
  ASSERT_FALSE(locked);
  EXPECT_EQ(locked.error().code, BROWSE_REPO_LOCKED);
}

}  // namespace
}  // namespace zelvora::browse
