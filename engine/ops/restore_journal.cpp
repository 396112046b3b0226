#include "engine/ops/restore_journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/common/random.h"

namespace zelvora::engine {
namespace fs = std::filesystem;
namespace {

std::string notePrefix(const fs::path& configFile) { return configFile.filename().string() + ".restore-"; }

// The folders a note names; notes written before restores of parts name one
// "target", searched whole.
std::vector<JournalFolder> notedFolders(const nlohmann::json& j) {
  std::vector<JournalFolder> out;
  if (j.is_discarded() || !j.is_object()) return out;
  if (j.contains("target") && j["target"].is_string()) out.push_back({j["target"].get<std::string>(), true});
  if (!j.contains("folders") || !j["folders"].is_array()) return out;
  for (const auto& f : j["folders"]) {
    if (f.is_object() && f.contains("path") && f["path"].is_string() && f.contains("recursive") &&
        f["recursive"].is_boolean())
      out.push_back({f["path"].get<std::string>(), f["recursive"].get<bool>()});
  }
  return out;
}

}  // namespace

RestoreJournal::RestoreJournal(fs::path file, std::string tag, int fd)
    : file_(std::move(file)), tag_(std::move(tag)), fd_(fd) {}

RestoreJournal::RestoreJournal(RestoreJournal&& other) noexcept
    : file_(std::move(other.file_)), tag_(std::move(other.tag_)), fd_(other.fd_) {
  other.fd_ = -1;
}

RestoreJournal::~RestoreJournal() {
  if (fd_ < 0) return;
  ::unlink(file_.c_str());
  ::close(fd_);
}

Result<RestoreJournal> RestoreJournal::begin(const fs::path& configFile, const std::vector<JournalFolder>& folders) {
  std::string tag = randomHex(6);
  fs::path file = configFile.parent_path() / (notePrefix(configFile) + tag);
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return fail(IO_ERROR, "cannot write " + file.string() + ": " + std::strerror(errno));
  nlohmann::json listed = nlohmann::json::array();
  for (const auto& f : folders) listed.push_back({{"path", f.path.string()}, {"recursive", f.recursive}});
  // A folder whose name is not UTF-8 is then not found again; only this
  // tag's temporaries are ever removed, so no other folder can be harmed.
  std::string text = nlohmann::json{{"folders", listed}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    int err = errno;
    ::close(fd);
    ::unlink(file.c_str());
    return fail(IO_ERROR, "cannot write " + file.string() + ": " + std::strerror(err));
  }
  return RestoreJournal(std::move(file), std::move(tag), fd);
}

Result<std::size_t> cleanKilledRestores(const fs::path& configFile) {
  std::error_code ec;
  const std::string prefix = notePrefix(configFile);
  std::vector<fs::path> notes;
  for (auto it = fs::directory_iterator(configFile.parent_path(), ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    if (it->path().filename().string().starts_with(prefix)) notes.push_back(it->path());
  }
  std::size_t removed = 0;
  for (const auto& note : notes) {
    int fd = ::open(note.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {  // that restore is still running
      ::close(fd);
      continue;
    }
    char buffer[8192];
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    std::string tag = note.filename().string().substr(prefix.size());
    auto j = nlohmann::json::parse(std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0), nullptr, false);
    if (tag.size() == 12) {
      const std::string temp = ".zr-" + tag + "-";
      std::vector<fs::path> found;
      for (const auto& folder : notedFolders(j)) {
        auto isTemp = [&](const fs::path& p) { return p.filename().string().starts_with(temp); };
        if (folder.recursive) {
          for (auto it = fs::recursive_directory_iterator(folder.path, fs::directory_options::skip_permission_denied, ec);
               !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            if (isTemp(it->path())) found.push_back(it->path());
        } else {
          for (auto it = fs::directory_iterator(folder.path, fs::directory_options::skip_permission_denied, ec);
               !ec && it != fs::directory_iterator(); it.increment(ec))
            if (isTemp(it->path())) found.push_back(it->path());
        }
        ec.clear();
      }
      for (const auto& path : found) removed += fs::remove(path, ec) ? 1 : 0;
    }
    ::unlink(note.c_str());
    ::close(fd);
  }
  return removed;
}

}  // namespace zelvora::engine
