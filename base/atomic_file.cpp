/*
 * Writes a file by filling a randomly named temporary beside the target and renaming it over the
 * target only in commit(), after flushing and closing it. create() opens the temporary, append()
 * streams bytes into it and counts them in size_, and commit() renames it and then flushes the
 * folder. committed_ records whether the temporary still needs removing: while it is false,
 * discard() deletes it, and discard() runs from the destructor, from move assignment and from a
 * failing commit. Moves pass the flag on and leave the source marked done.
 */
#include "base/atomic_file.h"

#include <sodium.h>

#include <string>
#include <utility>

#include "base/secret_bytes.h"

namespace zelvora::base {
namespace {

namespace fs = std::filesystem;

// Builds a FILE_WRITE_FAILED error with a message like "cannot create <path>: No such file or
// directory" and details {path, step}.
std::unexpected<Error> writeFailed(std::string_view step, const fs::path& path, std::error_code err) {
  return fail(Error::local(FILE_WRITE_FAILED, "cannot " + std::string(step) + " " + path.string() + ": " + err.message(),
                           {{"path", path.string()}, {"step", step}}));
}

// Eight random bytes become 16 hex digits; the extra byte in hex holds the terminator that
// sodium_bin2hex writes.
std::string randomHex() {
  ensureSodium();
  unsigned char bytes[8];
  randombytes_buf(bytes, sizeof bytes);
  char hex[2 * sizeof bytes + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  return hex;
}

}  // namespace

Result<AtomicFile> AtomicFile::create(fs::path target, fs::perms permissions) {
  // A bare file name has no parent path, so its temporary goes in the current folder.
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  fs::path temp = folder / (std::string(ATOMIC_TEMP_PREFIX) + randomHex());
  auto file = NativeFile::createNew(temp, permissions);
  if (!file) return writeFailed("create", temp, file.error());
  return AtomicFile(std::move(target), std::move(temp), std::move(*file));
}

// The source is marked committed so that its destructor does not delete the temporary this object
// now owns.
AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : target_(std::move(other.target_)),
      temp_(std::move(other.temp_)),
      file_(std::exchange(other.file_, std::nullopt)),
      size_(other.size_),
      committed_(std::exchange(other.committed_, true)) {}

AtomicFile& AtomicFile::operator=(AtomicFile&& other) noexcept {
  if (this != &other) {
    // Drops this object's own uncommitted temporary before taking over the other's.
    discard();
    target_ = std::move(other.target_);
    temp_ = std::move(other.temp_);
    file_ = std::exchange(other.file_, std::nullopt);
    size_ = other.size_;
    committed_ = std::exchange(other.committed_, true);
  }
  return *this;
}

AtomicFile::~AtomicFile() { discard(); }

void AtomicFile::discard() noexcept {
  file_.reset();
  // A committed file's temporary has already been renamed, so nothing is deleted.
  if (!committed_) {
    std::error_code ignored;
    fs::remove(temp_, ignored);
  }
  committed_ = true;
}

Result<void> AtomicFile::append(std::span<const std::uint8_t> bytes) {
  // After commit, a failed commit or a move, no file is open, so appending reports a bad
  // descriptor.
  if (!file_) return writeFailed("write", temp_, std::make_error_code(std::errc::bad_file_descriptor));
  if (auto err = file_->writeAll(bytes)) return writeFailed("write", temp_, err);
  // Only bytes that were written in full are counted.
  size_ += bytes.size();
  return {};
}

Result<void> AtomicFile::append(std::string_view text) {
  return append(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

Result<void> AtomicFile::commit() {
  if (!file_) return writeFailed("commit", temp_, std::make_error_code(std::errc::bad_file_descriptor));
  const std::error_code synced = file_->sync();
  // The file is closed even when the sync failed; the sync error wins the message.
  const std::error_code closed = file_->close();
  file_.reset();
  if (synced || closed) {
    discard();
    return writeFailed("flush", temp_, synced ? synced : closed);
  }
  std::error_code renamed;
  fs::rename(temp_, target_, renamed);
  // A failed rename leaves the target untouched; discard() then deletes the temporary.
  if (renamed) {
    discard();
    return writeFailed("replace", target_, renamed);
  }
  // Set before the folder flush: the rename has happened, so even if that flush fails the
  // temporary must not be deleted.
  committed_ = true;
  return syncFolder(target_.has_parent_path() ? target_.parent_path() : fs::path("."));
}

Result<void> writeFileAtomically(const fs::path& target, std::string_view data, fs::perms permissions) {
  auto file = AtomicFile::create(target, permissions);
  if (!file) return std::unexpected(file.error());
  if (auto written = file->append(data); !written) return written;
  return file->commit();
}

Result<void> syncFolder(const fs::path& folder) {
  if (auto err = flushFolder(folder)) return writeFailed("flush folder", folder, err);
  return {};
}

}  // namespace zelvora::base
