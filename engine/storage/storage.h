// Storage: where a repository's files live. The engine sees a flat namespace
// of names with "/" separators ("packs/ab/ab12…", "index/…", "snapshots/…");
// a back end maps them to folders, objects or memory.
//
// Contract every back end keeps (checked by the shared suite in
// engine/tests/storage_suite.cpp):
//  - put() is atomic: a reader sees either no object or the whole new one,
//    and a process killed during put() leaves at most an invisible temporary.
//    Once put() returns, the object survives a crash (it is synced).
//  - get()/getRange() fail with NOT_FOUND for a missing name and CORRUPT when
//    the object is shorter than the requested range (a truncated file).
//  - list(folder) names the objects directly inside a folder, never temporaries.
//  - lockExclusive() gives one writer at a time across processes; the lock is
//    released when the handle is dropped or the process dies.
//  - A name that is not a safe object name (object_name.h: "../x",
//    "packs//p") is refused with FOREIGN_OBJECT by every method, and a
//    listing never hands one out, so no name can reach outside the folder or
//    prefix the storage was given.
// IO_ERROR means the medium failed; retrying may help. CORRUPT and NOT_FOUND
// do not go away on retry.
//
// Thread safety: every method may be called from several threads at once.
#pragma once

#include <cstdint>
#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/common/bytes.h"
#include "engine/common/error.h"

namespace zelvora::engine {

// An object being written piece by piece (a pack filled blob by blob), so
// the whole object never has to sit in memory. Nothing is visible under the
// name before commit(); dropping the writer without commit() leaves nothing
// (or, after a crash, an invisible temporary).
class ObjectWriter {
 public:
  virtual ~ObjectWriter() = default;
  virtual Result<void> append(ByteView data) = 0;
  // Makes the object durable and visible under its name, atomically.
  virtual Result<void> commit() = 0;
  [[nodiscard]] virtual std::uint64_t size() const = 0;
};

// Held while a writer owns the repository; dropping it releases the lock.
class StorageLock {
 public:
  virtual ~StorageLock() = default;
};

class Storage {
 public:
  virtual ~Storage() = default;

  virtual Result<void> put(const std::string& name, ByteView data) = 0;
  // put() in pieces; the same atomicity and durability once committed.
  virtual Result<std::unique_ptr<ObjectWriter>> openWriter(const std::string& name) = 0;
  virtual Result<Bytes> get(const std::string& name) = 0;
  virtual Result<Bytes> getRange(const std::string& name, std::uint64_t offset, std::uint64_t length) = 0;
  virtual Result<std::uint64_t> size(const std::string& name) = 0;
  virtual Result<bool> exists(const std::string& name) = 0;
  // When the object was last written (ns since the epoch, the medium's clock).
  virtual Result<std::int64_t> modifiedNs(const std::string& name) = 0;
  // Full names of the objects and subfolders directly inside `folder`
  // ("index" → "index/…", "packs" → "packs/ab"), sorted; an absent folder
  // lists as empty.
  virtual Result<std::vector<std::string>> list(const std::string& folder) = 0;
  // Every object below `folder`, at any depth, with its size, sorted by
  // name; an absent folder lists as empty. One listing where the medium
  // gives sizes with names (S3), so copying a repository need not ask for
  // each object's size.
  struct ObjectInfo {
    std::string name;
    std::uint64_t size = 0;
  };
  virtual Result<std::vector<ObjectInfo>> listObjects(const std::string& folder) = 0;
  virtual Result<void> remove(const std::string& name) = 0;
  // Removes temporaries left by a writer that died, those last written at or
  // before `notAfterNs` (all by default); call only under the lock. Returns
  // how many were removed.
  virtual Result<std::size_t> removeLeftovers(std::int64_t notAfterNs = INT64_MAX) = 0;
  // Blocks until the lock is free. `onWait` runs once, before blocking, when
  // another holder has it (the command line prints a notice there).
  virtual Result<std::unique_ptr<StorageLock>> lockExclusive(const std::function<void()>& onWait) = 0;
  // How to name an object in a message (its file path for a folder store).
  [[nodiscard]] virtual std::string describe(const std::string& name) const = 0;
  // True when the back end holds no objects at all (and no other files).
  virtual Result<bool> isEmpty() = 0;
};

}  // namespace zelvora::engine
