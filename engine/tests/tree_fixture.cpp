/*
 * Builds and inspects file trees for round-trip tests. generateTree writes a fixed layout with
 * seeded pseudo-random content, then gives every entry its own nanosecond time. fingerprint walks
 * a tree with lstat and maps each relative path to its type, mode, mtime, and either a SHA-256 of
 * the content or the link target. Two trees therefore compare equal exactly when their maps do.
 * The same seed always gives the same names, bytes and times, so a test can regenerate a source
 * and compare it with a restore.
 */
#include "engine/tests/tree_fixture.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "engine/common/bytes.h"

namespace zelvora::engine::testing {
namespace fs = std::filesystem;
namespace {

// Sets access and modification time together from one nanosecond count, split into seconds and
// remainder. For example, 1'600'000'000'123'456'789 becomes 1600000000 s and 123456789 ns.
// AT_SYMLINK_NOFOLLOW stamps a link itself rather than its target, which the dangling link in the
// fixture needs.
void setTime(const fs::path& path, std::int64_t ns) {
  timespec t[2];
  t[0].tv_sec = t[1].tv_sec = static_cast<time_t>(ns / 1'000'000'000);
  t[0].tv_nsec = t[1].tv_nsec = static_cast<long>(ns % 1'000'000'000);
  if (::utimensat(AT_FDCWD, path.c_str(), t, AT_SYMLINK_NOFOLLOW) != 0)
    throw std::runtime_error("utimensat " + path.string());
}

// Binary mode writes the text byte for byte, with no newline translation.
void writeText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

}  // namespace

// Keeps only the low byte of each 64-bit draw, so one seed always yields the same bytes. A size of
// 0 writes an empty file.
void writeRandomFile(const fs::path& path, std::size_t size, std::uint32_t seed) {
  std::mt19937_64 rng(seed);
  std::string data(size, '\0');
  for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>(rng() & 0xFF);
  writeText(path, data);
}

void generateTree(const fs::path& root, std::uint32_t seed) {
  fs::create_directories(root / "Muhasebe 2024" / "Ocak ayı");
  fs::create_directories(root / "boş klasör");
  writeText(root / "boş dosya", "");
  writeText(root / "tek bayt", "x");
  std::string text;
  for (int i = 0; i < 4000; ++i) text += "Mükellef " + std::to_string(i * seed) + ": KDV beyannamesi, tutar ₺\n";
  writeText(root / "Muhasebe 2024" / "Şirket Defteri ğüşıöç İ.txt", text);
  // 1536 * 1024 + 17 is 1572881 bytes.
  writeRandomFile(root / "Muhasebe 2024" / "Ocak ayı" / "yedek.bak", 1536 * 1024 + 17, seed);
  writeRandomFile(root / "küçük.bin", 100 * 1024, seed + 1);
  // The copy has the same content as küçük.bin, so the two fingerprints share one digest.
  fs::copy_file(root / "küçük.bin", root / "Muhasebe 2024" / "küçük kopyası.bin");
  fs::path deep = root / "derin";
  for (int i = 0; i < 24; ++i) deep /= "seviye " + std::to_string(i);
  fs::create_directories(deep);
  writeText(deep / "en alttaki dosya.txt", "derinlerde");
  // A link target is resolved relative to the link's own folder. The second target does not exist,
  // which makes a dangling link.
  fs::create_symlink("Muhasebe 2024/Şirket Defteri ğüşıöç İ.txt", root / "defter bağlantısı");
  fs::create_symlink("olmayan/hedef", root / "kırık bağlantı");
  writeText(root / "çalıştır.sh", "#!/bin/sh\necho merhaba\n");
  ::chmod((root / "çalıştır.sh").c_str(), 0755);
  ::chmod((root / "küçük.bin").c_str(), 0600);
  writeText(root / "salt okunur.txt", "dokunma");
  ::chmod((root / "salt okunur.txt").c_str(), 0444);
  ::chmod((root / "boş klasör").c_str(), 0700);

  // Times last, folders after their contents, with nanoseconds.
  std::int64_t t = 1'600'000'000'123'456'789 + static_cast<std::int64_t>(seed) * 1000;
  std::vector<fs::path> all;
  // The whole walk is collected before any time is set. The walk is pre-order, so each folder
  // comes before its contents. Links are listed but not followed.
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it)
    all.push_back(it->path());
  // Stamping in reverse gives the contents times earlier than their folder. Each entry adds
  // 1'000'000'007 ns, so both the seconds and the nanoseconds differ from one entry to the next.
  // The root gets the final value.
  for (auto it = all.rbegin(); it != all.rend(); ++it) setTime(*it, t += 1'000'000'007);
  setTime(root, t);
}

// Reads the whole file into memory and hashes it in one EVP_Digest call. That call sets n to the
// digest length, which is 32 for SHA-256.
std::string sha256File(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  std::string data = buffer.str();
  unsigned char digest[32];
  unsigned int n = 0;
  EVP_Digest(data.data(), data.size(), digest, &n, EVP_sha256(), nullptr);
  return toHex(ByteView(digest, n));
}

std::map<std::string, std::string> fingerprint(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    // Lexically: fs::relative() would resolve a link to where it points.
    std::string rel = it->path().lexically_relative(root).string();
    struct stat st {};
    ::lstat(it->path().c_str(), &st);
    // Joins seconds and nanoseconds into one count. For example, 1600000001 s and 246913578 ns
    // give 1600000001246913578.
    std::int64_t mtime = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    char mode[8];
    // Keeps only the permission, setuid, setgid and sticky bits, printed as four octal digits, so
    // 0755 prints as "0755".
    std::snprintf(mode, sizeof mode, "%04o", st.st_mode & 07777);
    if (S_ISLNK(st.st_mode)) {
      // A link entry has no mode and records the link's target text, not the target's content, so
      // a dangling link still gets an entry.
      out[rel] = "l " + std::to_string(mtime) + " " + fs::read_symlink(it->path()).string();
    } else if (S_ISDIR(st.st_mode)) {
      out[rel] = std::string("d ") + mode + " " + std::to_string(mtime);
    } else {
      // Anything that is neither a link nor a folder is hashed as a file.
      out[rel] = std::string("f ") + mode + " " + std::to_string(mtime) + " " + sha256File(it->path());
    }
  }
  return out;
}

}  // namespace zelvora::engine::testing
