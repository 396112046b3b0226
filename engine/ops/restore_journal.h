// RestoreJournal: a running restore's note beside the connection file
// ("<config>.restore-<tag>", naming the folders it writes into), held under an flock
// for as long as the restore runs. The restore names its temporaries
// ".zr-<tag>-…", so once the process is gone (even by SIGKILL, which drops
// the flock) maintenance can remove exactly those files and nothing else.
//
// Thread safety: one journal per restore, used from the restoring thread.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "engine/common/error.h"

namespace zelvora::engine {

// A folder a restore writes temporaries into: searched with everything below
// it, or (a restored file's folder) only its own entries.
struct JournalFolder {
  std::filesystem::path path;
  bool recursive = true;
};

class RestoreJournal {
 public:
  // Writes and locks the note; the tag is random.
  static Result<RestoreJournal> begin(const std::filesystem::path& configFile,
                                      const std::vector<JournalFolder>& folders);
  RestoreJournal(RestoreJournal&& other) noexcept;
  RestoreJournal& operator=(RestoreJournal&&) = delete;
  RestoreJournal(const RestoreJournal&) = delete;
  ~RestoreJournal();  // the restore ended: the note goes

  [[nodiscard]] const std::string& tag() const { return tag_; }

 private:
  RestoreJournal(std::filesystem::path file, std::string tag, int fd);
  std::filesystem::path file_;
  std::string tag_;
  int fd_ = -1;
};

// For each note whose restore is no longer running: removes the ".zr-<tag>-"
// temporaries in its folders (symbolic links are not followed) and the note.
// Returns how many temporaries were removed.
Result<std::size_t> cleanKilledRestores(const std::filesystem::path& configFile);

}  // namespace zelvora::engine
