#include "service/updates/updates.h"

#include <sodium.h>
#include <sys/stat.h>

#include <charconv>
#include <fstream>
#include <sstream>
#include <vector>

#include "base/secret_bytes.h"
#include "service/common/codec.h"

namespace zelvora::service {
namespace fs = std::filesystem;

namespace {

struct Version {
  std::vector<long> numbers;
  std::string pre;
};

std::optional<Version> parseVersion(std::string_view text) {
  Version v;
  const auto dash = text.find('-');
  std::string_view core = text.substr(0, dash);
  if (dash != std::string_view::npos) {
    v.pre = std::string(text.substr(dash + 1));
    if (v.pre.empty()) return std::nullopt;
  }
  while (true) {
    const auto dot = core.find('.');
    const auto part = core.substr(0, dot);
    long n = 0;
    const auto [ptr, ec] = std::from_chars(part.data(), part.data() + part.size(), n);
    if (part.empty() || ec != std::errc() || ptr != part.data() + part.size()) return std::nullopt;
    v.numbers.push_back(n);
    if (dot == std::string_view::npos) break;
    core = core.substr(dot + 1);
  }
  if (v.numbers.size() != 3) return std::nullopt;
  return v;
}

std::optional<std::string> readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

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
  fs::rename(temp, path, ec);
  return !ec;
}

}  // namespace

bool isSafePathSegment(std::string_view segment) {
  if (segment.empty() || segment.size() > 128 || segment.front() == '.') return false;
  for (char c : segment) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

std::optional<int> compareVersions(std::string_view a, std::string_view b) {
  auto va = parseVersion(a);
  auto vb = parseVersion(b);
  if (!va || !vb) return std::nullopt;
  if (va->numbers != vb->numbers) return va->numbers < vb->numbers ? -1 : 1;
  if (va->pre == vb->pre) return 0;
  if (va->pre.empty()) return 1;
  if (vb->pre.empty()) return -1;
  return va->pre < vb->pre ? -1 : 1;
}

std::optional<PublishedUpdate> newestUpdate(const fs::path& updatesDir, std::string_view target,
                                            std::string_view arch, std::string_view current) {
  if (!isSafePathSegment(target) || !isSafePathSegment(arch)) return std::nullopt;
  const fs::path folder = updatesDir / target / arch;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return std::nullopt;
  std::optional<PublishedUpdate> best;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string version = entry.path().filename().string();
    const auto newer = compareVersions(version, current);
    if (!newer || *newer <= 0) continue;
    if (best && compareVersions(version, best->version).value_or(0) <= 0) continue;
    auto text = readFile(entry.path() / "manifest.json");
    if (!text) continue;
    auto manifest = nlohmann::json::parse(*text, nullptr, false);
    if (!manifest.is_object() || manifest.value("version", "") != version) continue;
    const std::string file = manifest.value("file", "");
    if (!isSafePathSegment(file)) continue;
    best = PublishedUpdate{version, manifest.value("notes", ""), manifest.value("pub_date", ""), file,
                           manifest.value("signature", "")};
  }
  return best;
}

std::expected<std::string, std::string> generateSigningKey(const fs::path& secretKeyFile) {
  if (sodium_init() < 0) return std::unexpected("libsodium could not be initialised");
  unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
  base::SecretBytes secretKey(crypto_sign_SECRETKEYBYTES);
  crypto_sign_keypair(publicKey, secretKey.writable().data());
  const auto bytes = base::revealText(secretKey);
  std::string encoded = base64Encode(bytes);
  const bool written = writeFileAtomically(secretKeyFile, encoded + "\n", fs::perms::owner_read | fs::perms::owner_write);
  sodium_memzero(encoded.data(), encoded.size());
  if (!written) return std::unexpected("cannot write " + secretKeyFile.string());
  return base64Encode(std::string_view(reinterpret_cast<const char*>(publicKey), sizeof publicKey));
}

std::expected<nlohmann::json, std::string> publishUpdate(const PublishRequest& r) {
  if (sodium_init() < 0) return std::unexpected("libsodium could not be initialised");
  if (!isSafePathSegment(r.target) || !isSafePathSegment(r.arch)) {
    return std::unexpected("target and arch must be plain names (letters, digits, '.', '_', '-')");
  }
  if (!parseVersion(r.version)) return std::unexpected("version must look like 1.2.3 or 1.2.3-rc.1: " + r.version);
  const std::string file = r.package.filename().string();
  if (!isSafePathSegment(file)) return std::unexpected("package file name must be a plain name: " + file);
  auto package = readFile(r.package);
  if (!package) return std::unexpected("cannot read package " + r.package.string());

  auto keyText = readFile(r.secretKeyFile);
  if (!keyText) return std::unexpected("cannot read signing key " + r.secretKeyFile.string());
  while (!keyText->empty() && (keyText->back() == '\n' || keyText->back() == '\r')) keyText->pop_back();
  auto keyBytes = base64Decode(*keyText);
  sodium_memzero(keyText->data(), keyText->size());
  if (!keyBytes || keyBytes->size() != crypto_sign_SECRETKEYBYTES) {
    if (keyBytes) sodium_memzero(keyBytes->data(), keyBytes->size());
    return std::unexpected("signing key file does not hold an Ed25519 secret key");
  }
  const auto secretKey = base::SecretBytes::fromText(*keyBytes);
  sodium_memzero(keyBytes->data(), keyBytes->size());

  unsigned char signature[crypto_sign_BYTES];
  crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(package->data()), package->size(),
                       base::reveal(secretKey).data());

  const fs::path folder = r.updatesDir / r.target / r.arch / r.version;
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected("cannot create " + folder.string() + ": " + ec.message());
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
  return manifest;
}

}  // namespace zelvora::service
