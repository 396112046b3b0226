// The page-drawn folder chooser's listing: the scope's folders (the program's
// own data folder left out), their subfolders without hidden ones, and
// nothing outside the scope whichever way it is asked for (a path outside, a
// path that climbs out with "..", a link that points out).
#include <gtest/gtest.h>

#include <filesystem>

#include "base/testing/scoped_env.h"
#include "base/testing/temp_dir.h"
#include "shell/app/registrars.h"
#include "shell/permissions/main_window.h"

namespace zelvora::shell {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The folder names of one listing, in the order the listing gives them, so the expectations below
// check order as well as content.
std::vector<std::string> names(const json& listing) {
  std::vector<std::string> out;
  for (const auto& f : listing["folders"]) out.push_back(f["name"]);
  return out;
}

TEST(FolderListing, ShowsTheScopeAndNothingOutsideIt) {
  base::testing::TempDir temp{"zelvora-folders"};
  const fs::path appData = temp.path() / "appdata";
  // Canonical, so the parent path the listing reports can be compared as plain text further down.
  const fs::path documents = fs::canonical(temp.path()) / "Belgeler";
  fs::create_directories(appData / "Zelvora");
  // A nested folder, a hidden one, a folder outside the scope with a link leading to it, and a
  // link leading back inside.
  fs::create_directories(documents / "Mükellefler" / "2025");
  fs::create_directories(documents / ".gizli");
  fs::create_directories(temp.path() / "dışarıda");
  fs::create_symlink(temp.path() / "dışarıda", documents / "dışarı bağlantı");
  fs::create_symlink(documents / "Mükellefler", documents / "kısayol");
  base::testing::ScopedEnv dataDir{"ZELVORA_APP_DATA_DIR", appData.string()};

  // Only the data folder and one documents folder are set; the other two scope folders stay empty.
  const ScopeDirs dirs{appData, documents, {}, {}};
  auto set = PermissionSet::load(json::parse(mainWindowPermissionDocument()), dirs);
  ASSERT_TRUE(set);
  AppContext context;
  context.createState();
  context.plugins.dirs = dirs;
  context.plugins.events = &context.events;
  Router router(*set, 1);
  registerPlugins(router, context.plugins);
  registerCoreCommands(router, context);

  // Without a path, only the scope's own folders are listed; the data folder is left out.
  const auto top = router.invoke("folders_list", json::object());
  ASSERT_TRUE(top["ok"].get<bool>()) << top.dump();
  EXPECT_EQ(names(top["value"]), std::vector<std::string>{"Belgeler"});

  const auto inside = router.invoke("folders_list", {{"path", documents.string()}});
  ASSERT_TRUE(inside["ok"].get<bool>()) << inside.dump();
  // The link inside the scope is listed, while the hidden folder and the outward link are not.
  EXPECT_EQ(names(inside["value"]), (std::vector<std::string>{"Mükellefler", "kısayol"}));
  // A scope folder has no parent to climb to; one level below it does.
  EXPECT_EQ(inside["value"]["parent"], nullptr);
  const auto deeper = router.invoke("folders_list", {{"path", (documents / "Mükellefler").string()}});
  EXPECT_EQ(deeper["value"]["parent"], documents.string());

  // Each of these resolves outside the scope or into the data folder, and each must be refused the
  // same way.
  for (const fs::path& outside : {temp.path() / "dışarıda", documents / ".." / "dışarıda", documents / "dışarı bağlantı",
                                  appData / "Zelvora", fs::path("/etc")}) {
    const auto refused = router.invoke("folders_list", {{"path", outside.string()}});
    EXPECT_FALSE(refused["ok"].get<bool>()) << outside;
    EXPECT_EQ(refused["error"]["code"], "PERMISSION_DENIED") << outside << refused.dump();
  }
}

}  // namespace
}  // namespace zelvora::shell
