// The embedded page: every entry decompresses whole, the start page is the
// one the window expects, and the packer stores identical files once.
#include "shell/assets/asset_table.h"
#include "base/testing/read_file.h"
#include "base/testing/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace zelvora::shell {
namespace {

TEST(AssetTableTest, EveryEntryDecompressesAndTheStartPageIsRight) {
  ASSERT_FALSE(assetEntries().empty());
  // Entries with equal content share one blob, so the blob count can be at most the entry count.
  EXPECT_LE(assetBlobCount(), assetEntries().size());
  for (const auto& entry : assetEntries()) {
    const auto asset = findAsset(entry.path);
    ASSERT_TRUE(asset) << entry.path;
    const auto bytes = assetBytes(*asset);
    ASSERT_TRUE(bytes) << entry.path;
    // Each entry must inflate to exactly its recorded size.
    EXPECT_EQ(bytes->size(), asset->blob->size);
  }
  // The root path resolves to the start page, with its HTML type.
  const auto index = findAsset("/");
  ASSERT_TRUE(index);
  EXPECT_EQ(index->path, "/index.html");
  EXPECT_EQ(index->contentType, "text/html; charset=utf-8");
  const auto html = *assetBytes(*index);
  EXPECT_NE(html.find("lang=\"tr\""), std::string::npos);
  EXPECT_NE(html.find("<title>Zelvora</title>"), std::string::npos);
  EXPECT_NE(html.find("id=\"root\""), std::string::npos);
  // Lookup is exact and normalises nothing. A missing leading slash, a trailing slash or a parent
  // step each misses.
  for (const auto* missing : {"/nope.js", "index.html", "/index.html/", "/../index.html"}) {
    EXPECT_FALSE(findAsset(missing)) << missing;
  }
}

TEST(AssetTableTest, ContentTypesByExtension) {
  // Bundle names with hashes still resolve by their last extension. A name with no extension falls
  // back to octet-stream.
  const std::pair<const char*, const char*> cases[] = {
      {"/assets/index-C7zL43tb.js", "text/javascript; charset=utf-8"},
      {"/assets/index-BNPSUfBz.css", "text/css; charset=utf-8"},
      {"/assets/index.js.map", "application/json"},
      {"/favicon.ico", "image/x-icon"},
      {"/icons/32x32.png", "image/png"},
      {"/brand/wordmark-light.svg", "image/svg+xml"},
      {"/README", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(contentTypeFor(path), type) << path;
}

TEST(AssetPackTest, IdenticalFilesShareOneBlob) {
  // The packer binary is found through this environment variable, and the test stops if it is
  // unset.
  const char* bin = std::getenv("ZELVORA_BIN_DIR");
  ASSERT_NE(bin, nullptr);
  namespace fs = std::filesystem;
  const base::testing::TempDir temp("zelvora-pack");
  const auto& dir = temp.path();
  fs::create_directories(dir / "page" / "icons");
  // Three files, two of them with identical bytes in different folders, so the packer should
  // report three files stored in two blobs.
  std::ofstream(dir / "page" / "index.html") << "<html></html>";
  std::ofstream(dir / "page" / "icons" / "a.png") << "same bytes";
  std::ofstream(dir / "page" / "b.png") << "same bytes";
  const auto command = std::string(bin) + "/zelvora-asset-pack " + (dir / "page").string() + " " +
                       (dir / "out.cpp").string();
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char line[256] = {};
  // Only the packer's first output line is read, and it is checked for the counts.
  ASSERT_NE(std::fgets(line, sizeof line, pipe), nullptr);
  EXPECT_EQ(::pclose(pipe), 0);
  EXPECT_NE(std::string(line).find("3 files, 2 blobs"), std::string::npos) << line;
  const std::string text = base::testing::readFile(dir / "out.cpp");
  // The generated table keys entries by root-relative path, nested folders included.
  EXPECT_NE(text.find("{\"/icons/a.png\", "), std::string::npos);
  // Without a start page there is nothing to serve: the packer refuses.
  fs::remove(dir / "page" / "index.html");
  // A nonzero status from system means the packer exited with a failure.
  EXPECT_NE(std::system(command.c_str()), 0);
}

}  // namespace
}  // namespace zelvora::shell
