#include "engine/cli/config_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/common/random.h"

namespace zelvora::engine::cli {
namespace fs = std::filesystem;

Result<Connection> readConnection(const fs::path& file) {
  std::ifstream in(file);
  if (!in) {
    if (errno == ENOENT)
      return fail(NOT_CONNECTED, "not connected to a repository (no configuration at " + file.string() +
                                     "); use repository create or connect");
    return fail(IO_ERROR, "cannot read " + file.string() + ": " + std::strerror(errno));
  }
  std::stringstream text;
  text << in.rdbuf();
  auto j = nlohmann::json::parse(text.str(), nullptr, false);
  if (j.is_discarded() || !j.is_object()) return fail(CORRUPT, file.string() + " is not a valid configuration file");
  try {
    Connection c;
    c.storageType = j.at("storage").at("type").get<std::string>();
    c.path = j.at("storage").at("config").at("path").get<std::string>();
    c.uniqueID = j.value("uniqueID", "");
    c.hostname = j.value("hostname", "");
    c.username = j.value("username", "");
    return c;
  } catch (const nlohmann::json::exception&) {
    return fail(CORRUPT, file.string() + " is not a valid configuration file");
  }
}

Result<void> writeConnection(const fs::path& file, const Connection& c) {
  nlohmann::json j = {
      {"storage", {{"type", c.storageType}, {"config", {{"path", c.path}}}}},
      {"uniqueID", c.uniqueID},
      {"description", "Repository in Filesystem: " + c.path},
      {"hostname", c.hostname},
      {"username", c.username},
      {"engine", "zelvora-engine"},
  };
  std::string text = j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  std::error_code ec;
  fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
  fs::create_directories(folder, ec);
  if (ec) return fail(IO_ERROR, "cannot create folder " + folder.string() + ": " + ec.message());
  fs::path temp = folder / (".tmp-" + randomHex(8));
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return fail(IO_ERROR, "cannot write " + file.string() + ": " + std::strerror(errno));
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
  int err = errno;
  ::close(fd);
  if (!ok || ::rename(temp.c_str(), file.c_str()) != 0) {
    if (ok) err = errno;
    ::unlink(temp.c_str());
    return fail(IO_ERROR, "cannot write " + file.string() + ": " + std::strerror(err));
  }
  return {};
}

Result<void> removeConnection(const fs::path& file) {
  if (::unlink(file.c_str()) != 0) {
    if (errno == ENOENT) return fail(NOT_CONNECTED, "not connected to a repository (no configuration at " + file.string() + ")");
    return fail(IO_ERROR, "cannot remove " + file.string() + ": " + std::strerror(errno));
  }
  return {};
}

fs::path defaultConfigFile() {
  if (const char* p = std::getenv("KOPIA_CONFIG_PATH"); p != nullptr && *p != '\0') return p;
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x != nullptr && *x != '\0')
    return fs::path(x) / "kopia" / "repository.config";
  const char* home = std::getenv("HOME");
  return fs::path(home != nullptr ? home : ".") / ".config" / "kopia" / "repository.config";
}

}  // namespace zelvora::engine::cli
