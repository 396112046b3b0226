// The file-system plug-in: checks, reads and folder creation inside the
// window's scope (the router has already resolved and checked the path;
// files are read without following links, see read_no_links.h).
#include <sstream>

#include "shell/plugins/plugins.h"
#include "shell/plugins/read_no_links.h"

namespace zelvora::shell {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Reads larger than this are refused: the page has no business loading big
// files through the bridge, and a reply must fit in memory twice.
constexpr std::size_t MAX_READ_BYTES = 16U * 1024U * 1024U;

std::expected<std::string, base::Error> readWhole(const fs::path& path) { return readFileNoLinks(path, MAX_READ_BYTES); }

}  // namespace

void registerFsPlugin(Router& router) {
  router.add("plugin:fs|exists", [](const json& args) -> CommandResult {
    std::error_code ec;
    return fs::exists(args.at("path").get<std::string>(), ec);
  });
  router.add("plugin:fs|mkdir", [](const json& args) -> CommandResult {
    const fs::path path = args.at("path").get<std::string>();
    std::error_code ec;
    if (args.value("recursive", false)) {
      fs::create_directories(path, ec);
    } else if (!fs::create_directory(path, ec) && !ec) {
      return fail("FS_ALREADY_EXISTS", "the folder already exists");
    }
    if (ec) return fail("FS_MKDIR_FAILED", "cannot create the folder: " + ec.message());
    return nullptr;
  });
  router.add("plugin:fs|read_dir", [](const json& args) -> CommandResult {
    std::error_code ec;
    fs::directory_iterator it(args.at("path").get<std::string>(), ec);
    if (ec) return fail("FS_READ_FAILED", "cannot list the folder: " + ec.message());
    json entries = json::array();
    for (const auto& entry : it) {
      std::error_code e;
      entries.push_back({{"name", entry.path().filename().string()},
                         {"isDirectory", entry.is_directory(e)},
                         {"isFile", entry.is_regular_file(e)},
                         {"isSymlink", entry.is_symlink(e)}});
    }
    return entries;
  });
  router.add("plugin:fs|read_file", [](const json& args) -> CommandResult {
    auto bytes = readWhole(args.at("path").get<std::string>());
    if (!bytes) return std::unexpected(bytes.error());
    json out = json::array();
    for (unsigned char c : *bytes) out.push_back(c);
    return out;
  });
  router.add("plugin:fs|read_text_file", [](const json& args) -> CommandResult {
    auto text = readWhole(args.at("path").get<std::string>());
    if (!text) return std::unexpected(text.error());
    return *text;
  });
  router.add("plugin:fs|read_text_file_lines", [](const json& args) -> CommandResult {
    auto text = readWhole(args.at("path").get<std::string>());
    if (!text) return std::unexpected(text.error());
    json lines = json::array();
    std::istringstream in(*text);
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
    return lines;
  });
}

}  // namespace zelvora::shell
