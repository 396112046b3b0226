#include "engine/repo/repository.h"

#include <nlohmann/json.hpp>
#include <sodium.h>

#include <algorithm>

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

Result<FormatInfo> Repository::create(Storage& storage, const crypto::SecretBytes& password, const KdfParams& kdf) {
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
  crypto::SecretBytes master(32);
  fillRandom(master.writable());
  Cipher wrapper(std::move(*wrapping));
  f.wrappedKey = wrapper.seal(crypto::reveal(master), asBytes(keyAssociatedText(f)));
  if (auto r = storage.put(FORMAT_FILE, encodeFormat(f)); !r) return std::unexpected(r.error());
  return f;
}

Result<std::unique_ptr<Repository>> Repository::open(Storage& storage, const crypto::SecretBytes& password) {
  auto format = readFormat(storage);
  if (!format) return std::unexpected(format.error());
  auto wrapping = deriveWrappingKey(password, format->kdf);
  if (!wrapping) return std::unexpected(wrapping.error());
  Cipher wrapper(std::move(*wrapping));
  auto master = wrapper.open(format->wrappedKey, asBytes(keyAssociatedText(*format)));
  if (!master || master->size() != 32)
    return fail(WRONG_PASSWORD, "invalid repository password: KOPIA_PASSWORD does not open this repository");
  auto key = crypto::SecretBytes::copyOf(*master);
  crypto::wipe(*master);
  auto repo = std::make_unique<Repository>(storage, std::move(*format), key);
  if (auto r = repo->loadIndex(); !r) return std::unexpected(r.error());
  return repo;
}

Repository::Repository(Storage& storage, FormatInfo format, const crypto::SecretBytes& master)
    : storage_(storage), format_(std::move(format)), keys_(master), chunker_(gearTableFor(keys_.chunkerKey)) {}

Result<void> Repository::loadIndex() {
  auto names = storage_.list("index");
  if (!names) return std::unexpected(names.error());
  for (const auto& name : *names) {
    auto sealed = storage_.get(name);
    if (!sealed) return std::unexpected(sealed.error());
    auto plain = keys_.blobCipher.open(*sealed, asBytes("index"));
    if (!plain) return fail(CORRUPT, storage_.describe(name) + " failed authentication (modified or damaged)");
    auto entries = decodeIndex(*plain);
    if (!entries) return fail(CORRUPT, storage_.describe(name) + ": " + entries.error().message);
    for (const auto& e : *entries) index_.add(e);
  }
  return {};
}

Result<void> Repository::writeIndexFile(const std::vector<IndexEntry>& entries) {
  Bytes sealed = keys_.blobCipher.seal(encodeIndex(entries), asBytes("index"));
  return storage_.put("index/" + randomHex(16), sealed);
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

Result<std::vector<SnapshotManifest>> Repository::listSnapshots() const {
  auto names = storage_.list("snapshots");
  if (!names) return std::unexpected(names.error());
  std::vector<SnapshotManifest> out;
  for (const auto& name : *names) {
    std::string id = name.substr(std::string("snapshots/").size());
    auto sealed = storage_.get(name);
    if (!sealed) return std::unexpected(sealed.error());
    auto plain = keys_.blobCipher.open(*sealed, asBytes("snapshot:" + id));
    if (!plain) return fail(CORRUPT, storage_.describe(name) + " failed authentication (modified or damaged)");
    nlohmann::json j = nlohmann::json::parse(plain->begin(), plain->end(), nullptr, false);
    if (j.is_discarded()) return fail(CORRUPT, storage_.describe(name) + " is not valid JSON");
    auto m = fromStoredJson(j);
    if (!m) return fail(CORRUPT, storage_.describe(name) + ": " + m.error().message);
    if (m->id != id) return fail(CORRUPT, storage_.describe(name) + " carries another snapshot's id");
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
