// Repository: an opened, decrypted view of one repository on a Storage.
//
// Layout (details and threat model in docs/engine-format.md):
//   zelvora.repository   format record: version, unique id, Argon2id limits and
//                        salt, the wrapped master key (plain JSON, no secret)
//   packs/xx/<id>        sealed blobs, about 16 MiB per pack
//   index/<id>           sealed list of where each blob lives
//   snapshots/<id>       sealed snapshot manifests
//   lock                 the writers' lock
//
// open() derives the key from the password and loads every index file; the
// Repository then reads and verifies blobs from any thread. Writing goes
// through BlobWriter (blob_writer.h).
//
// Thread safety: const methods and readBlob() may be called concurrently.
#pragma once

#include <memory>
#include <optional>

#include <nlohmann/json.hpp>
#include <mutex>
#include <string>
#include <vector>

#include "base/secret_bytes.h"
#include "engine/common/content_id.h"
#include "engine/crypto/keys.h"
#include "engine/repo/chunker.h"
#include "engine/repo/index.h"
#include "engine/repo/snapshot.h"
#include "engine/repo/tree.h"
#include "engine/storage/storage.h"

namespace zelvora::engine {

inline constexpr const char* FORMAT_FILE = "zelvora.repository";
inline constexpr int FORMAT_VERSION = 1;

// Size limits of what is read whole; far above what the engine writes (an
// index file holds at most INDEX_FILE_ENTRIES entries, ~50 MiB).
inline constexpr std::size_t INDEX_FILE_ENTRIES = 1'000'000;
inline constexpr std::uint64_t MAX_FORMAT_FILE = 1 << 20;
inline constexpr std::uint64_t MAX_INDEX_FILE = 256ull << 20;
inline constexpr std::uint64_t MAX_MANIFEST_FILE = 16ull << 20;

// A repository file that could not be used (failed authentication, cut
// short, malformed, oversized). It is skipped, not fatal: only what needs it
// fails.
struct DamagedFile {
  std::string name;    // storage name ("index/…", "snapshots/…")
  std::string path;    // as shown to the user
  std::string reason;  // one line, names the file
};

// Folders beside packs/, index/ and snapshots/ (see docs/engine-format.md).
inline constexpr const char* MARKS_FOLDER = "maintenance";
inline constexpr const char* POLICIES_FOLDER = "policies";

// A maintenance record: packs found unused at `markedAtNs`, to be deleted by
// a later maintenance run once the grace period has passed.
struct MarkFile {
  std::string name;
  std::int64_t markedAtNs = 0;
  std::vector<std::string> packs;
};

struct FormatInfo {
  int formatVersion = FORMAT_VERSION;
  std::string uniqueID;
  std::string createdAt;
  KdfParams kdf;
  Bytes wrappedKey;
};

class Repository {
 public:
  // Reads the format record without a password (for status). NOT_FOUND when
  // the storage holds no repository, CORRUPT when the record is damaged.
  static Result<FormatInfo> readFormat(Storage& storage);

  // Makes a new repository in an empty storage: REPO_EXISTS when it already
  // holds one, USAGE when it holds other files. Writes only the format record.
  static Result<FormatInfo> create(Storage& storage, const base::SecretBytes& password, const KdfParams& kdf);

  // WRONG_PASSWORD when the password does not open the master key; nothing is
  // written in any case.
  static Result<std::unique_ptr<Repository>> open(Storage& storage, const base::SecretBytes& password);

  Repository(Storage& storage, FormatInfo format, const base::SecretBytes& master);

  // (Re)reads every index file; call again after taking the writer's lock to
  // see what other writers stored meanwhile. Damaged index files are skipped
  // and listed by damagedFiles(); only a failing medium (IO_ERROR) fails.
  Result<void> loadIndex();
  // Maintenance marks the last loadIndex() read (their packs are marked in
  // index()).
  [[nodiscard]] const std::vector<MarkFile>& marks() const { return marks_; }
  Result<void> writeMark(const std::vector<std::string>& packs, std::int64_t markedAtNs);
  // Removes a snapshot's manifest; its data goes with a later maintenance.
  Result<void> deleteSnapshot(const std::string& id);
  // Retention policies by key ("global" or "host|user|path"), sealed JSON.
  Result<std::optional<nlohmann::json>> readPolicy(const std::string& key) const;
  Result<void> writePolicy(const std::string& key, const nlohmann::json& policy);
  // Every entry of one index file, duplicates of other files included.
  Result<std::vector<IndexEntry>> readIndexFile(const std::string& name) const;
  // Index files the last loadIndex() read.
  [[nodiscard]] const std::vector<std::string>& indexFiles() const { return indexFiles_; }
  // Index files skipped by the last loadIndex() and manifests skipped by the
  // last listSnapshots().
  [[nodiscard]] std::vector<DamagedFile> damagedFiles() const;

  // Plaintext of a blob, decrypted, decompressed and checked against its id.
  // CORRUPT errors name the pack file.
  Result<Bytes> readBlob(const ContentId& id) const;
  Result<Tree> readTree(const ContentId& id) const;

  // Oldest first; damaged manifests are skipped (see damagedFiles()).
  Result<std::vector<SnapshotManifest>> listSnapshots() const;
  // One manifest by its full id, without reading the others: empty when
  // there is none, CORRUPT when it is damaged.
  Result<std::optional<SnapshotManifest>> readSnapshot(const std::string& id) const;
  Result<void> writeSnapshot(const SnapshotManifest& manifest);
  Result<void> writeIndexFile(const std::vector<IndexEntry>& entries);

  [[nodiscard]] ContentId contentId(ByteView data) const { return keys_.idHash.compute(data); }
  [[nodiscard]] Storage& storage() const { return storage_; }
  [[nodiscard]] const RepositoryKeys& keys() const { return keys_; }
  [[nodiscard]] const Chunker& chunker() const { return chunker_; }
  [[nodiscard]] Index& index() { return index_; }
  [[nodiscard]] const Index& index() const { return index_; }
  [[nodiscard]] const FormatInfo& format() const { return format_; }

 private:
  Result<void> loadMarks();
  Result<SnapshotManifest> readManifest(const std::string& id) const;
  [[nodiscard]] std::string policyName(const std::string& key) const;
  // A sealed file read whole: CORRUPT when over `maxSize` or failing
  // authentication under `role`.
  Result<Bytes> readSealed(const std::string& name, std::uint64_t maxSize, const std::string& role) const;
  void noteDamage(const std::string& name, const std::string& reason) const;
  void forgetDamage(const std::string& folder) const;

  Storage& storage_;
  FormatInfo format_;
  RepositoryKeys keys_;
  Chunker chunker_;
  Index index_;
  std::vector<std::string> indexFiles_;
  std::vector<MarkFile> marks_;
  mutable std::mutex damageMutex_;
  mutable std::vector<DamagedFile> damaged_;
};

// Associated data that binds a sealed blob to its id and type.
Bytes blobAssociatedData(const ContentId& id, BlobType type);

}  // namespace zelvora::engine
