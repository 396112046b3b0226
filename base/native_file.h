// An open file as the operating system holds it: the few operations on files
// that the standard library has no portable form for (exclusive creation with
// owner-only permissions, reading without following a link, flushing a file or
// a folder to disk). Every other part of the program reaches files through
// std::filesystem and this class; native_file_posix.cpp implements it with
// file descriptors (a Windows implementation with HANDLEs and wide-character
// paths would sit beside it).
//
// Failures are std::error_code values: generic_category errno values on POSIX
// (compare with std::errc), system_category values on Windows.
//
// Thread safety: one NativeFile is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <system_error>

namespace zelvora::base {

class NativeFile {
 public:
  // A new file for writing; fails with file_exists when something is already
  // there. `permissions` apply on systems that have them.
  static std::expected<NativeFile, std::error_code> createNew(
      const std::filesystem::path& path,
      std::filesystem::perms permissions = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  // An existing file for reading. With `followLinks` false, a symbolic link at
  // the path's last component is refused instead of followed.
  static std::expected<NativeFile, std::error_code> openForReading(const std::filesystem::path& path,
                                                                  bool followLinks = true);

  NativeFile(NativeFile&& other) noexcept;
  NativeFile& operator=(NativeFile&& other) noexcept;
  NativeFile(const NativeFile&) = delete;
  NativeFile& operator=(const NativeFile&) = delete;
  ~NativeFile();

  // Writes every byte (retrying interrupted and partial writes).
  std::error_code writeAll(std::span<const std::uint8_t> bytes);
  // Up to bytes.size() bytes; 0 at the end of the file.
  std::expected<std::size_t, std::error_code> readSome(std::span<char> bytes);
  // Flushes the file's content to the disk.
  std::error_code sync();
  // Closes now, reporting what the close reports; the destructor closes
  // silently.
  std::error_code close();

 private:
  explicit NativeFile(std::intptr_t handle) : handle_(handle) {}
  std::intptr_t handle_ = -1;  // a descriptor on POSIX, a HANDLE on Windows
};

// Flushes a folder's entries (a new file or a rename in it) to the disk.
std::error_code flushFolder(const std::filesystem::path& folder);

}  // namespace zelvora::base
