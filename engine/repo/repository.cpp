#include "engine/repo/repository.h"

#include <nlohmann/json.hpp>
#include <sodium.h>

#include <algorithm>
#include <unordered_set>

#include "engine/common/random.h"
#include "engine/repo/compression.h"

namespace zelvora::engine {
namespace {

std::string keyAssociatedText(const FormatInfo& f) {
  return "zelvora-engine master key|" + f.uniqueID + "|" + std::to_string(f.kdf.opsLimit) + "|" +
         std::to_string(f.kdf.memLimit) + "|" + toHex(f.kdf.salt);
}

Bytes encodeFormat(const FormatInfo& f) {
  nlohmann::json j = {
      {"format", "zelvora-engine"},
      {"formatVersion", f.formatVersion},
      {"uniqueID", f.uniqueID},
      {"createdAt", f.createdAt},
      {"keyDerivation",
       {{"algorithm", "argon2id"},
        {"opsLimit", f.kdf.opsLimit},
        {"memLimit", f.kdf.memLimit},
        {"salt", toHex(f.kdf.salt)}}},
      {"wrappedKey", toHex(f.wrappedKey)},
      {"encryption", "AES256-GCM"},
      {"hash", "HMAC-SHA256"},
      {"compression", "zstd"},
      {"splitter", "FastCDC-1M"},
  };
  std::string text = j.dump(2) + "\n";
  return Bytes(text.begin(), text.end());
}

std::string snapshotName(const std::string& id) { return "snapshots/" + id; }

}  // namespace

Bytes blobAssociatedData(const ContentId& id, BlobType type) {
  Bytes aad(id.begin(), id.end());
  aad.push_back(static_cast<std::uint8_t>(type));
  return aad;
}

Result<FormatInfo> Repository::readFormat(Storage& storage) {
  if (auto size = storage.size(FORMAT_FILE); size && *size > MAX_FORMAT_FILE)
    return fail(CORRUPT, storage.describe(FORMAT_FILE) + " is too large to be a format record");
  auto raw = storage.get(FORMAT_FILE);
  if (!raw) {
    if (raw.error().code == NOT_FOUND)
      return fail(NOT_FOUND, "no repository found at " + storage.describe(""));
    return std::unexpected(raw.error());
  }
  try {
    auto j = nlohmann::json::parse(raw->begin(), raw->end());
    FormatInfo f;
    if (j.at("format").get<std::string>() != "zelvora-engine")
      return fail(UNSUPPORTED, storage.describe(FORMAT_FILE) + " is not a repository of this engine");
    f.formatVersion = j.at("formatVersion").get<int>();
    if (f.formatVersion != FORMAT_VERSION)
      return fail(UNSUPPORTED, "repository format version " + std::to_string(f.formatVersion) + " is not supported");
    f.uniqueID = j.at("uniqueID").get<std::string>();
    f.createdAt = j.value("createdAt", "");
    const auto& k = j.at("keyDerivation");
    if (k.at("algorithm").get<std::string>() != "argon2id")
      return fail(UNSUPPORTED, "unknown key derivation " + k.at("algorithm").get<std::string>());
    f.kdf.opsLimit = k.at("opsLimit").get<std::uint64_t>();
    f.kdf.memLimit = k.at("memLimit").get<std::uint64_t>();
    auto salt = fromHex(k.at("salt").get<std::string>());
    auto wrapped = fromHex(j.at("wrappedKey").get<std::string>());
    if (!salt || !wrapped) return fail(CORRUPT, storage.describe(FORMAT_FILE) + " holds malformed hex");
    f.kdf.salt = *salt;
    f.wrappedKey = *wrapped;
    return f;
  } catch (const nlohmann::json::exception& e) {
    return fail(CORRUPT, storage.describe(FORMAT_FILE) + " is damaged: " + e.what());
  }
}

Result<FormatInfo> Repository::create(Storage& storage, const base::SecretBytes& password, const KdfParams& kdf) {
  auto existing = storage.exists(FORMAT_FILE);
  if (!existing) return std::unexpected(existing.error());
  if (*existing) return fail(REPO_EXISTS, storage.describe("") + " already holds a repository");
  auto empty = storage.isEmpty();
  if (!empty) return std::unexpected(empty.error());
  if (!*empty) return fail(USAGE, storage.describe("") + " is not empty; choose an empty or new folder");

  FormatInfo f;
  f.uniqueID = randomHex(16);
  f.createdAt = rfc3339(nowNs());
  f.kdf = kdf;
  if (f.kdf.salt.empty()) f.kdf.salt = randomBytes(crypto_pwhash_SALTBYTES);
  auto wrapping = deriveWrappingKey(password, f.kdf);
  if (!wrapping) return std::unexpected(wrapping.error());
  base::SecretBytes master(32);
  fillRandom(master.writable());
  Cipher wrapper(std::move(*wrapping));
  f.wrappedKey = wrapper.seal(base::reveal(master), asBytes(keyAssociatedText(f)));
  if (auto r = storage.put(FORMAT_FILE, encodeFormat(f)); !r) return std::unexpected(r.error());
  return f;
}

Result<std::unique_ptr<Repository>> Repository::open(Storage& storage, const base::SecretBytes& password) {
  auto format = readFormat(storage);
  if (!format) return std::unexpected(format.error());
  auto wrapping = deriveWrappingKey(password, format->kdf);
  if (!wrapping) return std::unexpected(wrapping.error());
  Cipher wrapper(std::move(*wrapping));
  auto master = wrapper.open(format->wrappedKey, asBytes(keyAssociatedText(*format)));
  if (!master || master->size() != 32)
    return fail(WRONG_PASSWORD, "invalid repository password: KOPIA_PASSWORD does not open this repository");
  auto key = base::SecretBytes::copyOf(*master);
  base::wipe(*master);
  auto repo = std::make_unique<Repository>(storage, std::move(*format), key);
  if (auto r = repo->loadIndex(); !r) return std::unexpected(r.error());
  return repo;
}

Repository::Repository(Storage& storage, FormatInfo format, const base::SecretBytes& master)
    : storage_(storage), format_(std::move(format)), keys_(master), chunker_(gearTableFor(keys_.chunkerKey)) {}

Result<Bytes> Repository::readSealed(const std::string& name, std::uint64_t maxSize, const std::string& role) const {
  auto size = storage_.size(name);
  if (!size) return std::unexpected(size.error());
  if (*size > maxSize)
    return fail(CORRUPT, storage_.describe(name) + " is " + std::to_string(*size) + " bytes, over the " +
                             std::to_string(maxSize) + " this engine reads");
  auto sealed = storage_.get(name);
  if (!sealed) return std::unexpected(sealed.error());
  auto plain = keys_.blobCipher.open(*sealed, asBytes(role));
  if (!plain) return fail(CORRUPT, storage_.describe(name) + " failed authentication (modified or damaged)");
  return std::move(*plain);
}

void Repository::noteDamage(const std::string& name, const std::string& reason) const {
  std::lock_guard guard(damageMutex_);
  for (const auto& d : damaged_)
    if (d.name == name) return;
  damaged_.push_back({name, storage_.describe(name), reason});
}

void Repository::forgetDamage(const std::string& folder) const {
  std::lock_guard guard(damageMutex_);
  std::erase_if(damaged_, [&](const DamagedFile& d) { return d.name.starts_with(folder + "/"); });
}

std::vector<DamagedFile> Repository::damagedFiles() const {
  std::lock_guard guard(damageMutex_);
  return damaged_;
}

Result<void> Repository::loadIndex() {
  // An index file can vanish between the listing and the read when
  // maintenance replaces it by a merged one; list again then, so the merged
  // file is read instead.
  for (int attempt = 0;; ++attempt) {
    auto names = storage_.list("index");
    if (!names) return std::unexpected(names.error());
    index_.clear();
    indexFiles_.clear();
    forgetDamage("index");
    if (auto r = loadMarks(); !r) return r;
    bool vanished = false;
    for (const auto& name : *names) {
      auto plain = readSealed(name, MAX_INDEX_FILE, "index");
      if (!plain && plain.error().code == NOT_FOUND) {
        vanished = true;
        continue;
      }
      if (!plain && plain.error().code == IO_ERROR) return std::unexpected(plain.error());
      // A damaged index file is skipped and reported: the blobs it names are
      // missing to readers (snapshots that need them fail loudly) and stored
      // anew by the next backup; every other file stays usable.
      if (!plain) {
        noteDamage(name, plain.error().message);
        continue;
      }
      auto entries = decodeIndex(*plain);
      if (!entries) {
        noteDamage(name, storage_.describe(name) + ": " + entries.error().message);
        continue;
      }
      for (const auto& e : *entries) index_.add(e);
      indexFiles_.push_back(name);
    }
    if (!vanished || attempt == 3) break;
  }
  return {};
}

Result<std::vector<IndexEntry>> Repository::readIndexFile(const std::string& name) const {
  auto plain = readSealed(name, MAX_INDEX_FILE, "index");
  if (!plain) return std::unexpected(plain.error());
  auto entries = decodeIndex(*plain);
  if (!entries) return fail(CORRUPT, storage_.describe(name) + ": " + entries.error().message);
  return entries;
}

Result<void> Repository::loadMarks() {
  marks_.clear();
  forgetDamage(MARKS_FOLDER);
  auto names = storage_.list(MARKS_FOLDER);
  if (!names) return std::unexpected(names.error());
  std::unordered_set<std::string> packs;
  for (const auto& name : *names) {
    auto plain = readSealed(name, MAX_INDEX_FILE, "maintenance");
    if (!plain && plain.error().code == NOT_FOUND) continue;
    if (!plain && plain.error().code == IO_ERROR) return std::unexpected(plain.error());
    // A lost mark only delays a deletion: the packs it named count as live.
    if (!plain) {
      noteDamage(name, plain.error().message);
      continue;
    }
    auto j = nlohmann::json::parse(plain->begin(), plain->end(), nullptr, false);
    try {
      MarkFile mark{name, j.at("markedAtNs").get<std::int64_t>(), j.at("packs").get<std::vector<std::string>>()};
      packs.insert(mark.packs.begin(), mark.packs.end());
      marks_.push_back(std::move(mark));
    } catch (const nlohmann::json::exception&) {
      noteDamage(name, storage_.describe(name) + " is malformed");
    }
  }
  index_.markPacks(packs);
  return {};
}

Result<void> Repository::writeMark(const std::vector<std::string>& packs, std::int64_t markedAtNs) {
  nlohmann::json j = {{"markedAtNs", markedAtNs}, {"packs", packs}};
  std::string text = j.dump();
  return storage_.put(std::string(MARKS_FOLDER) + "/" + randomHex(16),
                      keys_.blobCipher.seal(asBytes(text), asBytes("maintenance")));
}

Result<void> Repository::deleteSnapshot(const std::string& id) {
  return storage_.remove(snapshotName(id));
}

std::string Repository::policyName(const std::string& key) const {
  return std::string(POLICIES_FOLDER) + "/" + idHex(contentId(asBytes("policy|" + key))).substr(0, 32);
}

Result<std::optional<nlohmann::json>> Repository::readPolicy(const std::string& key) const {
  std::string name = policyName(key);
  auto plain = readSealed(name, MAX_MANIFEST_FILE, "policy:" + name);
  if (!plain && plain.error().code == NOT_FOUND) return std::optional<nlohmann::json>{};
  if (!plain) return std::unexpected(plain.error());
  auto j = nlohmann::json::parse(plain->begin(), plain->end(), nullptr, false);
  if (j.is_discarded() || !j.is_object()) return fail(CORRUPT, storage_.describe(name) + " is malformed");
  return std::optional<nlohmann::json>(std::move(j));
}

Result<void> Repository::writePolicy(const std::string& key, const nlohmann::json& policy) {
  std::string name = policyName(key);
  std::string text = policy.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return storage_.put(name, keys_.blobCipher.seal(asBytes(text), asBytes("policy:" + name)));
}

Result<void> Repository::writeIndexFile(const std::vector<IndexEntry>& entries) {
  // Split so that no index file nears MAX_INDEX_FILE.
  for (std::size_t first = 0; first < entries.size(); first += INDEX_FILE_ENTRIES) {
    std::size_t last = std::min(entries.size(), first + INDEX_FILE_ENTRIES);
    std::vector<IndexEntry> part(entries.begin() + static_cast<std::ptrdiff_t>(first),
                                 entries.begin() + static_cast<std::ptrdiff_t>(last));
    Bytes sealed = keys_.blobCipher.seal(encodeIndex(part), asBytes("index"));
    if (auto r = storage_.put("index/" + randomHex(16), sealed); !r) return r;
  }
  return {};
}

Result<Bytes> Repository::readBlob(const ContentId& id) const {
  auto where = index_.find(id);
  if (!where) return fail(CORRUPT, "blob " + idHex(id) + " is missing from the index");
  auto sealed = storage_.getRange(where->pack, where->offset, where->length);
  if (!sealed) return std::unexpected(sealed.error());
  std::uint8_t flag = 0;
  auto stored = keys_.blobCipher.open(*sealed, blobAssociatedData(id, where->type), std::span(&flag, 1));
  if (!stored)
    return fail(CORRUPT, storage_.describe(where->pack) + ": blob " + idHex(id) +
                             " failed authentication (the file was modified or damaged)");
  auto plain = decodePayload(flag, std::move(*stored), where->rawLength);
  if (!plain) return fail(CORRUPT, storage_.describe(where->pack) + ": " + plain.error().message);
  if (contentId(*plain) != id)
    return fail(CORRUPT, storage_.describe(where->pack) + ": blob " + idHex(id) + " does not match its id");
  return plain;
}

Result<Tree> Repository::readTree(const ContentId& id) const {
  auto plain = readBlob(id);
  if (!plain) return std::unexpected(plain.error());
  auto tree = decodeTree(*plain);
  if (!tree) return fail(CORRUPT, "tree " + idHex(id) + ": " + tree.error().message);
  return tree;
}

Result<SnapshotManifest> Repository::readManifest(const std::string& id) const {
  const std::string name = snapshotName(id);
  auto plain = readSealed(name, MAX_MANIFEST_FILE, "snapshot:" + id);
  if (!plain) return std::unexpected(plain.error());
  nlohmann::json j = nlohmann::json::parse(plain->begin(), plain->end(), nullptr, false);
  if (j.is_discarded()) return fail(CORRUPT, storage_.describe(name) + " is not valid JSON");
  auto m = fromStoredJson(j);
  if (!m) return fail(CORRUPT, storage_.describe(name) + ": " + m.error().message);
  if (m->id != id) return fail(CORRUPT, storage_.describe(name) + " carries another snapshot's id");
  return m;
}

Result<std::optional<SnapshotManifest>> Repository::readSnapshot(const std::string& id) const {
  // Only names this engine writes: the id becomes part of a file name.
  if (id.size() != 32 || !fromHex(id)) return std::optional<SnapshotManifest>{};
  auto m = readManifest(id);
  if (!m && m.error().code == NOT_FOUND) return std::optional<SnapshotManifest>{};
  if (!m) return std::unexpected(m.error());
  return std::optional<SnapshotManifest>(std::move(*m));
}

Result<std::vector<SnapshotManifest>> Repository::listSnapshots() const {
  auto names = storage_.list("snapshots");
  if (!names) return std::unexpected(names.error());
  forgetDamage("snapshots");
  std::vector<SnapshotManifest> out;
  for (const auto& name : *names) {
    auto m = readManifest(name.substr(std::string("snapshots/").size()));
    if (!m && m.error().code == NOT_FOUND) continue;  // deleted meanwhile
    if (!m && m.error().code == IO_ERROR) return std::unexpected(m.error());
    // A damaged manifest loses its own snapshot only; it is reported and the
    // others are listed.
    if (!m) {
      noteDamage(name, m.error().message);
      continue;
    }
    out.push_back(std::move(*m));
  }
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.startTime < b.startTime; });
  return out;
}

Result<void> Repository::writeSnapshot(const SnapshotManifest& manifest) {
  std::string text = toStoredJson(manifest).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  Bytes sealed = keys_.blobCipher.seal(asBytes(text), asBytes("snapshot:" + manifest.id));
  return storage_.put(snapshotName(manifest.id), sealed);
}

}  // namespace zelvora::engine
