/*
 * Stores and finds signed desktop update packages on disk. publishUpdate checks the names and
 * version, reads the package and the secret key, and signs the bytes with detached Ed25519. It
 * then writes the package and only after it the manifest, each through a temporary file and
 * rename. newestUpdate scans one target/arch folder and keeps the highest version above the
 * current one whose manifest is valid. generateSigningKey writes new keys through
 * createPrivateFile, so the secret lands whole, owner-only and never over anything already there.
 * Every entry that uses libsodium calls sodium_init first.
 */
#include "service/updates/updates.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "base/secret_bytes.h"
#include "base/version_order.h"
#include "service/common/codec.h"

namespace zelvora::service {
namespace fs = std::filesystem;

namespace {

// Gives nullopt only when the file cannot be opened; otherwise the whole content as bytes.
std::optional<std::string> readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The content is written to "<path>.tmp", flushed and checked, then renamed onto path, so a reader
// sees either the old file or the new one, never a partial one.
bool writeFileAtomically(const fs::path& path, std::string_view content, fs::perms perms) {
  const fs::path temp = path.string() + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    out.flush();
    if (!out) return false;
  }
  std::error_code ec;
  fs::permissions(temp, perms, ec);
  // rename replaces an existing file at path, which is how publishing the same version again
  // replaces its package and manifest.
  fs::rename(temp, path, ec);
  return !ec;
}

std::string systemError(const std::string& what, const fs::path& path, int error) {
  return what + " " + path.string() + ": " + std::strerror(error);
}

// Creates `path` holding `content`, readable and writable by the owner only,
// whole or not at all: the bytes go to a fresh file under a random name in the
// same folder (created 0600 with O_CREAT|O_EXCL|O_NOFOLLOW, so nothing
// planted there is followed), which is then linked to `path`. link() neither
// replaces nor follows what is already at `path`: an existing file or symbolic
// link there is an error.
std::expected<void, std::string> createPrivateFile(const fs::path& path, std::string_view content) {
  std::error_code ec;
  // symlink_status does not follow links, so even a dangling link counts as present; any result
  // but not_found, including a failed check, refuses.
  if (fs::symlink_status(path, ec).type() != fs::file_type::not_found) {
    return std::unexpected(path.string() + " already exists; refusing to overwrite it or follow a link there");
  }
  // The temporary file sits in the target's own folder so that link() can give it the final name
  // there.
  const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  fs::path temp;
  int fd = -1;
  // Up to eight random names are tried; only a name collision (EEXIST) tries again, and any other
  // error fails at once.
  for (int tries = 0; tries < 8 && fd < 0; ++tries) {
    temp = folder / ("." + path.filename().string() + ".new-" + std::to_string(randombytes_random()));
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) return std::unexpected(systemError("cannot create", temp, errno));
  }
  // All eight names collided.
  if (fd < 0) return std::unexpected(systemError("cannot create", temp, EEXIST));
  // Every failure after open closes the descriptor and removes the temporary file before
  // reporting.
  auto fail = [&](const std::string& what, int error) -> std::expected<void, std::string> {
    ::close(fd);
    ::unlink(temp.c_str());
    return std::unexpected(systemError(what, path, error));
  };
  // The mode asked of open() is reduced by the umask, never widened; set it
  // exactly all the same, and refuse to go on if that fails.
  if (::fchmod(fd, 0600) != 0) return fail("cannot restrict the permissions of", errno);
  std::size_t written = 0;
  // Short writes continue from where they stopped and EINTR retries; a write of zero bytes counts
  // as EIO.
  while (written < content.size()) {
    const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail("cannot write", n < 0 ? errno : EIO);
    written += static_cast<std::size_t>(n);
  }
  // The bytes reach the disk before the file gets its final name.
  if (::fsync(fd) != 0) return fail("cannot write", errno);
  if (::close(fd) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    return std::unexpected(systemError("cannot write", path, error));
  }
  // If something appeared at path after the check above, link fails with EEXIST, so that race
  // still never overwrites.
  const int linked = ::link(temp.c_str(), path.c_str());
  // errno is saved before unlink can change it.
  const int error = errno;
  ::unlink(temp.c_str());
  if (linked != 0) {
    if (error == EEXIST) {
      return std::unexpected(path.string() + " already exists; refusing to overwrite it or follow a link there");
    }
    return std::unexpected(systemError("cannot create", path, error));
  }
  return {};
}

// The Ed25519 secret key of a key file (base64 of libsodium's 64 bytes).
std::expected<base::SecretBytes, std::string> readSecretKey(const fs::path& secretKeyFile) {
  auto keyText = readFile(secretKeyFile);
  if (!keyText) return std::unexpected("cannot read signing key " + secretKeyFile.string());
  while (!keyText->empty() && (keyText->back() == '\n' || keyText->back() == '\r')) keyText->pop_back();
  auto keyBytes = base64Decode(*keyText);
  // The key text is wiped as soon as it has been decoded.
  sodium_memzero(keyText->data(), keyText->size());
  // Anything other than crypto_sign_SECRETKEYBYTES (64) decoded bytes is refused, and those bytes
  // are wiped too.
  if (!keyBytes || keyBytes->size() != crypto_sign_SECRETKEYBYTES) {
    if (keyBytes) sodium_memzero(keyBytes->data(), keyBytes->size());
    return std::unexpected("signing key file does not hold an Ed25519 secret key");
  }
  auto secretKey = base::SecretBytes::fromText(*keyBytes);
  // The plain decoded buffer is wiped once SecretBytes has been built from it.
  sodium_memzero(keyBytes->data(), keyBytes->size());
  return secretKey;
}

}  // namespace

bool isSafePathSegment(std::string_view segment) {
  // The leading-dot rule rules out ".", ".." and hidden names; dots inside, as in
  // "setup-0.2.0.exe", are allowed, and no separator can pass the character test.
  if (segment.empty() || segment.size() > 128 || segment.front() == '.') return false;
  for (char c : segment) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

std::optional<int> compareVersions(std::string_view a, std::string_view b) {
  return base::compareVersions(a, b);
}

std::optional<PublishedUpdate> newestUpdate(const fs::path& updatesDir, std::string_view target,
                                            std::string_view arch, std::string_view current) {
  // Unsafe names are refused before they are joined to any path.
  if (!isSafePathSegment(target) || !isSafePathSegment(arch)) return std::nullopt;
  const fs::path folder = updatesDir / target / arch;
  std::error_code ec;
  // A missing folder means nothing is published, which the check answers with 204.
  if (!fs::is_directory(folder, ec)) return std::nullopt;
  std::optional<PublishedUpdate> best;
  // Iteration order is unspecified, so the comparisons alone pick the winner; for current 0.1.0
  // with 0.1.5 and 0.2.0 present, 0.2.0 wins in either order.
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string version = entry.path().filename().string();
    const auto newer = compareVersions(version, current);
    // Entries that are not versions, or not newer, are skipped; if current is not a version, every
    // comparison gives none and nothing is found.
    if (!newer || *newer <= 0) continue;
    // Candidates no newer than the best so far are skipped before their manifest is read.
    if (best && compareVersions(version, best->version).value_or(0) <= 0) continue;
    auto text = readFile(entry.path() / "manifest.json");
    // A version folder without a manifest, still being published, is skipped.
    if (!text) continue;
    auto manifest = nlohmann::json::parse(*text, nullptr, false);
    // The manifest must name its own folder's version; an invalid newer one leaves the best older
    // valid one in place.
    if (!manifest.is_object() || manifest.value("version", "") != version) continue;
    const std::string file = manifest.value("file", "");
    // Only a plain file name is accepted; whether that file exists is not checked here.
    if (!isSafePathSegment(file)) continue;
    best = PublishedUpdate{version, manifest.value("notes", ""), manifest.value("pub_date", ""), file,
                           manifest.value("signature", "")};
  }
  return best;
}

std::expected<std::string, std::string> generateSigningKey(const fs::path& secretKeyFile) {
  // sodium_init returns a negative value only on failure; repeated calls are harmless.
  if (sodium_init() < 0) return std::unexpected("libsodium could not be initialised");
  unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
  base::SecretBytes secretKey(crypto_sign_SECRETKEYBYTES);
  crypto_sign_keypair(publicKey, secretKey.writable().data());
  const auto bytes = base::revealText(secretKey);
  std::string encoded = base64Encode(bytes);
  encoded.push_back('\n');
  // The key is written with a trailing newline, which readSecretKey strips again.
  auto written = createPrivateFile(secretKeyFile, encoded);
  // The base64 copy of the secret is wiped whether or not the write succeeded.
  sodium_memzero(encoded.data(), encoded.size());
  if (!written) return std::unexpected("signing key not written: " + written.error());
  return base64Encode(std::string_view(reinterpret_cast<const char*>(publicKey), sizeof publicKey));
}

std::expected<std::string, std::string> signingPublicKey(const fs::path& secretKeyFile) {
  if (sodium_init() < 0) return std::unexpected("libsodium could not be initialised");
  auto secretKey = readSecretKey(secretKeyFile);
  if (!secretKey) return std::unexpected(secretKey.error());
  unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
  // libsodium's 64-byte secret key carries the public key, which this call extracts.
  crypto_sign_ed25519_sk_to_pk(publicKey, base::reveal(*secretKey).data());
  return base64Encode(std::string_view(reinterpret_cast<const char*>(publicKey), sizeof publicKey));
}

std::expected<nlohmann::json, std::string> publishUpdate(const PublishRequest& r) {
  if (sodium_init() < 0) return std::unexpected("libsodium could not be initialised");
  if (!isSafePathSegment(r.target) || !isSafePathSegment(r.arch)) {
    return std::unexpected("target and arch must be plain names (letters, digits, '.', '_', '-')");
  }
  // Names such as "latest" or "../../1.0.0" fail here.
  if (!base::isVersion(r.version)) return std::unexpected("version must look like 1.2.3 or 1.2.3-rc.1: " + r.version);
  // The stored file name comes from the package path, for example "zelvora_0.2.0_setup.exe".
  const std::string file = r.package.filename().string();
  if (!isSafePathSegment(file)) return std::unexpected("package file name must be a plain name: " + file);
  auto package = readFile(r.package);
  if (!package) return std::unexpected("cannot read package " + r.package.string());

  // A missing or malformed key is reported before any folder is created.
  auto secretKey = readSecretKey(r.secretKeyFile);
  if (!secretKey) return std::unexpected(secretKey.error());

  unsigned char signature[crypto_sign_BYTES];
  crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(package->data()), package->size(),
                       base::reveal(*secretKey).data());

  const fs::path folder = r.updatesDir / r.target / r.arch / r.version;
  std::error_code ec;
  // An existing folder is not an error, so the same version can be published again.
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected("cannot create " + folder.string() + ": " + ec.message());
  // The package goes first and the manifest last, so a reader never finds a manifest whose package
  // is missing; both get mode 0644.
  if (!writeFileAtomically(folder / file, *package, fs::perms::owner_read | fs::perms::owner_write |
                                                       fs::perms::group_read | fs::perms::others_read)) {
    return std::unexpected("cannot write the package into " + folder.string());
  }
  nlohmann::json manifest = {
      {"version", r.version},
      {"notes", r.notes},
      {"pub_date", r.pubDate},
      {"file", file},
      {"signature", base64Encode(std::string_view(reinterpret_cast<const char*>(signature), sizeof signature))},
  };
  if (!writeFileAtomically(folder / "manifest.json", manifest.dump(2) + "\n",
                           fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                               fs::perms::others_read)) {
    return std::unexpected("cannot write the manifest into " + folder.string());
  }
  // The caller receives the same JSON that was written to disk.
  return manifest;
}

}  // namespace zelvora::service
