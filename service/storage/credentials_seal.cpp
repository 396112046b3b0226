/*
 * Keeps storage credentials at rest by sealing them with libsodium's crypto_secretbox under a
 * 32-byte key kept in a file of its own. loadOrCreate is the only way to get a CredentialsSeal.
 * When no key file exists, it creates one through a private temporary that is published with
 * link(2), then reads the file back through readKeyFile, which refuses a wrong file type, mode or
 * size. seal and open use only the loaded key, so they touch no files.
 */
#include "service/storage/credentials_seal.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cstdio>

#include "service/common/codec.h"

namespace zelvora::service {
namespace {

namespace fs = std::filesystem;

// Reads errno, so it must be called right after the failing call, before anything else can change
// errno.
std::string systemReason() { return std::strerror(errno); }

// Closes the descriptor when dropped.
struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Loops because write(2) may write fewer bytes than asked; an interrupted call (EINTR) is retried,
// while any other zero or negative result ends with false.
bool writeAll(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const auto n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Writes fresh random key bytes to a private temporary beside `keyFile` and
// links it under the key's name: link(2) never replaces an existing file, so
// a concurrent first start (or an existing key) wins and the target is either
// absent or complete. Gives false with `error` empty when a key appeared
// meanwhile.
bool createKeyFile(const fs::path& keyFile, std::string& error) {
  // Eight random bytes give a sixteen-hex-digit suffix, so concurrent starters use different
  // temporaries; O_EXCL and O_NOFOLLOW refuse any name already present, including a symbolic link.
  const fs::path temp = keyFile.string() + ".tmp-" + hexEncode(randomBytes(8));
  {
    Fd out{::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
    if (out.fd < 0) {
      error = "cannot create service key file " + keyFile.string() + ": " + systemReason();
      return false;
    }
    base::SecretBytes key(SERVICE_KEY_BYTES);
    randombytes_buf(key.writable().data(), key.size());
    // fchmod sets 0600 even if the umask removed bits from the open mode, and fsync makes the
    // bytes durable before the name is published; on failure the temporary is removed and nothing
    // is linked.
    if (::fchmod(out.fd, 0600) != 0 || !writeAll(out.fd, reveal(key)) || ::fsync(out.fd) != 0) {
      error = "cannot write service key file " + keyFile.string() + ": " + systemReason();
      ::unlink(temp.c_str());
      return false;
    }
  }
  const int linked = ::link(temp.c_str(), keyFile.c_str());
  // Saved before unlink, which may overwrite errno.
  const int linkErrno = errno;
  ::unlink(temp.c_str());
  if (linked != 0) {
    // EEXIST means another start published a key first; the empty error tells the caller to read
    // that one instead.
    if (linkErrno == EEXIST) return false;
    error = "cannot create service key file " + keyFile.string() + ": " + std::strerror(linkErrno);
    return false;
  }
  const fs::path folder = keyFile.has_parent_path() ? keyFile.parent_path() : fs::path(".");
  // Syncs the folder so the new name survives a crash; a folder that cannot be opened is not
  // treated as an error.
  if (Fd dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)}; dir.fd >= 0) ::fsync(dir.fd);
  return true;
}

std::expected<base::SecretBytes, std::string> readKeyFile(const fs::path& keyFile) {
  Fd in{::open(keyFile.c_str(), O_RDONLY | O_CLOEXEC)};
  if (in.fd < 0) return std::unexpected("cannot read service key file " + keyFile.string() + ": " + systemReason());
  struct stat st {};
  if (::fstat(in.fd, &st) != 0) {
    return std::unexpected("cannot read service key file " + keyFile.string() + ": " + systemReason());
  }
  if (!S_ISREG(st.st_mode)) return std::unexpected("service key file " + keyFile.string() + " is not a regular file");
  // Any group or other permission bit refuses the file; for mode 0644 the message shows "0644".
  if ((st.st_mode & 077) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return std::unexpected("service key file " + keyFile.string() + " is open to other users (mode " + mode +
                           "); allow only its owner (chmod 600)");
  }
  // Checked before reading, so a file shorter or longer than 32 bytes is refused with its actual
  // size in the message.
  if (st.st_size != static_cast<off_t>(SERVICE_KEY_BYTES)) {
    return std::unexpected("service key file " + keyFile.string() + " holds " + std::to_string(st.st_size) +
                           " bytes; a service key is " + std::to_string(SERVICE_KEY_BYTES) + " random bytes");
  }
  base::SecretBytes key(SERVICE_KEY_BYTES);
  auto into = key.writable();
  std::size_t done = 0;
  while (done < into.size()) {
    const auto n = ::read(in.fd, into.data() + done, into.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::unexpected("cannot read service key file " + keyFile.string() + ": short read");
    done += static_cast<std::size_t>(n);
  }
  return key;
}

}  // namespace

std::expected<CredentialsSeal, std::string> CredentialsSeal::loadOrCreate(const fs::path& keyFile) {
  base::ensureSodium();
  struct stat st {};
  if (::stat(keyFile.c_str(), &st) != 0) {
    if (errno != ENOENT) return std::unexpected("cannot read service key file " + keyFile.string() + ": " + systemReason());
    std::string error;
    // false with an empty error means a concurrent start linked its key first; both that case and
    // a successful create fall through to reading the file.
    if (!createKeyFile(keyFile, error) && !error.empty()) return std::unexpected(error);
  }
  auto key = readKeyFile(keyFile);
  if (!key) return std::unexpected(key.error());
  return CredentialsSeal(std::move(*key));
}

std::string CredentialsSeal::seal(const nlohmann::json& credentials) const {
  std::string plain = credentials.dump();
  // Layout is nonce, then ciphertext with tag: a 10-byte JSON text gives a box of 24 + 16 + 10 =
  // 50 bytes, base64-encoded after the prefix.
  std::string box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
  auto* nonce = reinterpret_cast<unsigned char*>(box.data());
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(plain.data()),
                        plain.size(), nonce, reveal(key_).data());
  base::wipe(plain);
  return std::string(SEALED_CREDENTIALS_PREFIX) + base64Encode(box);
}

std::expected<nlohmann::json, std::string> CredentialsSeal::open(std::string_view stored) const {
  if (!isSealed(stored)) return std::unexpected("credentials are not in the sealed layout");
  const auto box = base64Decode(stored.substr(SEALED_CREDENTIALS_PREFIX.size()));
  // Anything shorter than nonce plus tag (40 bytes) cannot hold even an empty plaintext.
  if (!box || box->size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) {
    return std::unexpected("sealed credentials are damaged");
  }
  const auto* nonce = reinterpret_cast<const unsigned char*>(box->data());
  const std::size_t cipherSize = box->size() - crypto_secretbox_NONCEBYTES;
  // From the example above, a 50-byte box gives cipherSize 26 and a 10-byte plaintext.
  std::string plain(cipherSize - crypto_secretbox_MACBYTES, '\0');
  // Fails on a wrong key or any changed byte, because the tag authenticates the whole ciphertext.
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), nonce + crypto_secretbox_NONCEBYTES,
                                 cipherSize, nonce, reveal(key_).data()) != 0) {
    return std::unexpected("sealed credentials do not open with the service key (another key, or altered)");
  }
  auto credentials = nlohmann::json::parse(plain, nullptr, false);
  base::wipe(plain);
  if (credentials.is_discarded()) return std::unexpected("sealed credentials hold no JSON");
  return credentials;
}

nlohmann::json credentialKeyNames(const nlohmann::json& credentials) {
  nlohmann::json names = nlohmann::json::array();
  // A non-object (array, string, null) yields an empty array rather than an error.
  if (!credentials.is_object()) return names;
  for (const auto& [name, value] : credentials.items()) names.push_back(name);
  return names;
}

}  // namespace zelvora::service
