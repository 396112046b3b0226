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
#include <string>
#include <vector>

#include "core/crypto/secret_bytes.h"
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
  static Result<FormatInfo> create(Storage& storage, const crypto::SecretBytes& password, const KdfParams& kdf);

  // WRONG_PASSWORD when the password does not open the master key; nothing is
  // written in any case.
  static Result<std::unique_ptr<Repository>> open(Storage& storage, const crypto::SecretBytes& password);

  Repository(Storage& storage, FormatInfo format, const crypto::SecretBytes& master);

  // (Re)reads every index file; call again after taking the writer's lock to
  // see what other writers stored meanwhile.
  Result<void> loadIndex();

  // Plaintext of a blob, decrypted, decompressed and checked against its id.
  // CORRUPT errors name the pack file.
  Result<Bytes> readBlob(const ContentId& id) const;
  Result<Tree> readTree(const ContentId& id) const;

  Result<std::vector<SnapshotManifest>> listSnapshots() const;  // oldest first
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
  Storage& storage_;
  FormatInfo format_;
  RepositoryKeys keys_;
  Chunker chunker_;
  Index index_;
};

// Associated data that binds a sealed blob to its id and type.
Bytes blobAssociatedData(const ContentId& id, BlobType type);

}  // namespace zelvora::engine
