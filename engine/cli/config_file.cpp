/*
 * Reads, writes and removes the JSON connection file that ties a configuration to one repository.
 * writeConnection serializes a Connection with its storage settings, identity fields and an engine
 * mark. readConnection accepts only a regular file of at most 64 KiB carrying that mark and maps
 * every shape problem to NOT_A_CONNECTION. removeConnection deletes only what readConnection
 * accepts, and defaultConfigFile chooses the path when --config-file is absent.
 */
#include "engine/cli/config_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "engine/common/sync_folder.h"

namespace zelvora::engine::cli {
namespace fs = std::filesystem;

namespace {

// A connection file is a few hundred bytes; anything far larger is not one.
constexpr std::size_t MAX_CONNECTION_FILE = 64 * 1024;
constexpr const char* ENGINE_MARK = "zelvora-engine";

EngineError notAConnection(const fs::path& file) {
  return {NOT_A_CONNECTION, file.string() + " is not a connection file of this engine; it was left untouched"};
}

}  // namespace

Result<Connection> readConnection(const fs::path& file) {
  // Opened without following a symbolic link and checked to be a plain file
  // of a sane size before a byte is parsed: the path comes from the command
  // line, and disconnect deletes what this accepts.
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT)
      return fail(NOT_CONNECTED, "not connected to a repository (no configuration at " + file.string() +
                                     "); use repository create or connect");
    // ELOOP is what O_NOFOLLOW reports when the last path component is a symbolic link.
    if (errno == ELOOP) return std::unexpected(notAConnection(file));
    return fail(IO_ERROR, "cannot read " + file.string() + ": " + std::strerror(errno));
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > static_cast<off_t>(MAX_CONNECTION_FILE)) {
    ::close(fd);
    return std::unexpected(notAConnection(file));
  }
  std::string text(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t done = 0;
  // Reads up to the size fstat reported; EINTR retries, an error or end of file stops early, and
  // the resize below keeps only the bytes actually read.
  while (done < text.size()) {
    ssize_t n = ::read(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  text.resize(done);
  // Parsing without exceptions marks bad JSON as discarded instead of throwing; the mark check
  // also refuses JSON from another program.
  auto j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object() || j.value("engine", "") != ENGINE_MARK)
    return std::unexpected(notAConnection(file));
  try {
    Connection c;
    c.storageType = j.at("storage").at("type").get<std::string>();
    const auto& config = j.at("storage").at("config");
    // Any storage type other than "s3" is read as a folder and needs "path"; a missing required
    // key or a value of the wrong type throws and becomes NOT_A_CONNECTION.
    if (c.storageType == "s3") {
      c.bucket = config.at("bucket").get<std::string>();
      c.endpoint = config.value("endpoint", "");
      c.region = config.value("region", "");
      c.prefix = config.value("prefix", "");
      c.accessKey = config.at("accessKeyID").get<std::string>();
      c.disableTls = config.value("doNotUseTLS", false);
    } else {
      c.path = config.at("path").get<std::string>();
    }
    c.uniqueID = j.value("uniqueID", "");
    c.hostname = j.value("hostname", "");
    c.username = j.value("username", "");
    return c;
  } catch (const nlohmann::json::exception&) {
    return std::unexpected(notAConnection(file));
  }
}

Result<void> writeConnection(const fs::path& file, const Connection& c) {
  nlohmann::json config = {{"path", c.path}};
  // For S3 the folder config is replaced whole, so an S3 file carries no "path" key.
  if (c.storageType == "s3")
    config = {{"bucket", c.bucket},       {"endpoint", c.endpoint},       {"region", c.region},
              {"prefix", c.prefix},       {"accessKeyID", c.accessKey}, {"doNotUseTLS", c.disableTls}};
  nlohmann::json j = {
      {"storage", {{"type", c.storageType}, {"config", config}}},
      {"uniqueID", c.uniqueID},
      {"description", describeConnection(c)},
      {"hostname", c.hostname},
      {"username", c.username},
      {"engine", ENGINE_MARK},
  };
  std::string text = j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  std::error_code ec;
  // A bare file name has an empty parent, so the current folder is created and used.
  fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
  fs::create_directories(folder, ec);
  if (ec) return fail(IO_ERROR, "cannot create folder " + folder.string() + ": " + ec.message());
  if (auto written = base::writeFileAtomically(file, text); !written) return fail(IO_ERROR, written.error().message);
  return {};
}

Result<void> removeConnection(const fs::path& file) {
  // Only a file that reads back as this engine's connection is deleted; the
  // path is whatever the command line named.
  if (auto c = readConnection(file); !c) return std::unexpected(c.error());
  if (::unlink(file.c_str()) != 0) {
    // The file was accepted a moment ago, so ENOENT here means it vanished in between; that is
    // still reported as not connected.
    if (errno == ENOENT) return fail(NOT_CONNECTED, "not connected to a repository (no configuration at " + file.string() + ")");
    return fail(IO_ERROR, "cannot remove " + file.string() + ": " + std::strerror(errno));
  }
  fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
  // The containing folder is synced after the unlink and its result is returned, so a failing sync
  // fails the removal.
  return syncFolder(folder);
}

std::string describeConnection(const Connection& c) {
  if (c.storageType == "s3")
    return "Repository in S3: s3://" + c.bucket + "/" + c.prefix + " at " +
           (c.endpoint.empty() ? std::string("s3.amazonaws.com") : c.endpoint);
  return "Repository in Filesystem: " + c.path;
}

fs::path defaultConfigFile() {
  // Empty variables count as unset; with only HOME=/home/ann set the result is
  // /home/ann/.config/kopia/repository.config, and with no HOME it is relative to the current
  // folder.
  if (const char* p = std::getenv("KOPIA_CONFIG_PATH"); p != nullptr && *p != '\0') return p;
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x != nullptr && *x != '\0')
    return fs::path(x) / "kopia" / "repository.config";
  const char* home = std::getenv("HOME");
  return fs::path(home != nullptr ? home : ".") / ".config" / "kopia" / "repository.config";
}

}  // namespace zelvora::engine::cli
