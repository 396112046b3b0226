// Atomic file writes: the one way a file is replaced on disk (store files,
// the engine's pack and index files). The bytes go to a temporary file in the
// target's own folder, which is flushed to disk, renamed over the target, and
// then the folder itself is flushed, so a reader (or the next start after a
// crash or power cut) sees the old file or the whole new one, never a mix,
// and a write that reported success survives a power cut.
//
// Temporaries are named ATOMIC_TEMP_PREFIX + random hex; a crash may leave one
// behind, which a folder's owner can recognise by that prefix and remove.
//
// Failures are base::Error with code FILE_WRITE_FAILED (kind Local), a
// message naming the step, the path and the system's reason, and details
// {path, step}. A failed write leaves the target as it was and removes its
// temporary.
//
// Thread safety: an AtomicFile is used by one thread at a time; different
// AtomicFiles (even for the same target: the last commit wins) may be used
// concurrently. writeFileAtomically may be called from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "base/error.h"
#include "base/native_file.h"

namespace zelvora::base {

inline constexpr std::string_view ATOMIC_TEMP_PREFIX = ".tmp-";
inline constexpr const char* FILE_WRITE_FAILED = "FILE_WRITE_FAILED";
// Read and write for the owner only: the default for every file the program writes.
inline constexpr std::filesystem::perms OWNER_ONLY = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;

// A file being written piece by piece (so a large file never has to sit in
// memory). Nothing is visible under the target's name before commit();
// dropping an uncommitted AtomicFile removes its temporary.
class AtomicFile {
 public:
  // Creates the temporary beside `target`. The folder must exist.
  static Result<AtomicFile> create(std::filesystem::path target, std::filesystem::perms permissions = OWNER_ONLY);

  AtomicFile(AtomicFile&& other) noexcept;
  AtomicFile& operator=(AtomicFile&& other) noexcept;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  ~AtomicFile();

  Result<void> append(std::span<const std::uint8_t> bytes);
  Result<void> append(std::string_view text);
  // Flushes the temporary, renames it over the target and flushes the folder.
  // After a failure the AtomicFile is spent (its temporary is gone).
  Result<void> commit();

  [[nodiscard]] std::uint64_t size() const noexcept { return size_; }
  [[nodiscard]] const std::filesystem::path& target() const noexcept { return target_; }

 private:
  AtomicFile(std::filesystem::path target, std::filesystem::path temp, NativeFile file)
      : target_(std::move(target)), temp_(std::move(temp)), file_(std::move(file)) {}
  void discard() noexcept;

  std::filesystem::path target_;
  std::filesystem::path temp_;
  std::optional<NativeFile> file_;
  std::uint64_t size_ = 0;
  bool committed_ = false;
};

// The whole of `data` as the new content of `target`.
Result<void> writeFileAtomically(const std::filesystem::path& target, std::string_view data,
                                 std::filesystem::perms permissions = OWNER_ONLY);

// Flushes a folder's entries (a rename or a new file in it) to disk.
Result<void> syncFolder(const std::filesystem::path& folder);

}  // namespace zelvora::base
