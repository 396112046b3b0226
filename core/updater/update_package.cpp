/*
 * Verifies, unpacks, reads and builds zstd-compressed tar update packages. A downloaded package is
 * first checked by verifyPackageSignature against a base64 Ed25519 key. unpackPackage then reads
 * the archive once: it checks each entry's name and type, writes files into the staging folder,
 * and keeps package.json, which parseInfo validates only after every entry is written.
 * readPackageInfo reuses parseInfo for an installed folder's copy, and packPackage writes the same
 * layout, package.json first, for the packing tool. Limits on entry count and unpacked size bound
 * how much a package can write.
 */
#include "core/updater/update_package.h"

#include <archive.h>
#include <archive_entry.h>
#include <sodium.h>

#include <fstream>
#include <memory>
#include <span>
#include <sstream>

#include <nlohmann/json.hpp>

#include "base/native_file.h"
#include "base/version_order.h"

namespace zelvora::updater {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Far above the program and its engine; a package past these is refused
// rather than allowed to fill the disk.
constexpr std::uint64_t MAX_UNPACKED_BYTES = 4ULL * 1024 * 1024 * 1024;
// Counts every header, folders included.
constexpr int MAX_ENTRIES = 10'000;

// Faults in the package's content use UPDATE_PACKAGE_INVALID; failures writing to disk use
// UPDATE_INSTALL_FAILED.
base::Error invalid(std::string message) { return base::Error::local(UPDATE_PACKAGE_INVALID, std::move(message)); }

// These deleters let unique_ptr free the libarchive handles on every early return.
struct ReadDeleter {
  void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteDeleter {
  void operator()(archive* a) const { archive_write_free(a); }
};
struct EntryDeleter {
  void operator()(archive_entry* e) const { archive_entry_free(e); }
};

std::optional<std::string> decodeBase64(std::string_view text) {
  // Decoded base64 is never longer than its text, so a buffer of text.size() bytes is enough; it
  // is then trimmed to the decoded length, and spaces and line breaks in the text are skipped.
  std::string out(text.size(), '\0');
  std::size_t length = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), " \n\r",
                        &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

// A relative path of plain names: no "", ".", ".." component, no leading "/".
bool safeRelativePath(std::string_view name) {
  while (!name.empty() && name.back() == '/') name.remove_suffix(1);  // folders may end in "/"
  if (name.empty() || name.front() == '/') return false;
  // Each slash-separated part is checked in turn: "bin/app/" passes, while "a//b", "./a" and
  // "a/../b" fail on an empty, "." or ".." part.
  while (true) {
    const auto slash = name.find('/');
    const auto part = name.substr(0, slash);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string_view::npos) return true;
    name = name.substr(slash + 1);
  }
}

std::expected<PackageInfo, base::Error> parseInfo(std::string_view text) {
  // Parsing without exceptions turns malformed text into a discarded value, which is not an object
  // and so is rejected here.
  const auto doc = json::parse(text, nullptr, false);
  if (!doc.is_object()) return std::unexpected(invalid("package.json is not a JSON object"));
  PackageInfo info;
  // Each key is paired with the field it fills; a missing or non-string value stops at the first
  // such key.
  for (auto [field, member] : {std::pair{"name", &info.name}, {"version", &info.version}, {"target", &info.target},
                               {"arch", &info.arch}}) {
    if (!doc.contains(field) || !doc[field].is_string()) {
      return std::unexpected(invalid(std::string("package.json has no text ") + field));
    }
    *member = doc[field].get<std::string>();
  }
  // The name must match exactly, so a package of another program is refused even when it is
  // correctly signed.
  if (info.name != PROGRAM_PACKAGE_NAME) return std::unexpected(invalid("the package is not of " + std::string(PROGRAM_PACKAGE_NAME)));
  if (!base::isVersion(info.version)) return std::unexpected(invalid("package.json holds no valid version"));
  return info;
}

// Streams the current archive entry's data into a new file in 64 KiB chunks, flushes and closes
// it, and then sets its mode to 0755 or 0644.
std::expected<void, base::Error> writeEntry(archive* in, const fs::path& path, bool executable) {
  using P = fs::perms;
  const P perms = executable ? P::owner_all | P::group_read | P::group_exec | P::others_read | P::others_exec
                             : P::owner_read | P::owner_write | P::group_read | P::others_read;
  auto file = base::NativeFile::createNew(path, perms);
  if (!file) return std::unexpected(invalid("cannot create " + path.string() + ": " + file.error().message()));
  const auto failed = [&path](const std::error_code& error) {
    return std::unexpected(base::Error::local(UPDATE_INSTALL_FAILED, "cannot write " + path.string() + ": " + error.message()));
  };
  char buffer[64 * 1024];
  while (true) {
    // Zero means the entry's data is finished; a negative value is a read error.
    const la_ssize_t n = archive_read_data(in, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) return std::unexpected(invalid(std::string("the package is damaged: ") + archive_error_string(in)));
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(buffer), static_cast<std::size_t>(n));
    if (const auto error = file->writeAll(bytes)) return failed(error);
  }
  if (const auto error = file->sync()) return failed(error);
  if (const auto error = file->close()) return failed(error);
  // The permissions asked at creation passed through the umask; the program
  // must be executable whatever the umask says.
  std::error_code ec;
  fs::permissions(path, perms, ec);
  if (ec) return failed(ec);
  return {};
}

}  // namespace

std::string currentTarget() { return "linux"; }

// Chosen at compile time from the compiler's processor macros.
std::string currentArch() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#elif defined(__i386__)
  return "i686";
#else
  return "unknown";
#endif
}

std::expected<void, base::Error> verifyPackageSignature(std::string_view package, std::string_view signatureBase64,
                                                        std::string_view publicKeyBase64) {
  // sodium_init may run on every check; only a negative result means failure.
  if (sodium_init() < 0) return std::unexpected(base::Error::local(UPDATE_NOT_CONFIGURED, "libsodium could not be initialised"));
  const auto key = decodeBase64(publicKeyBase64);
  // The key must decode to exactly crypto_sign_PUBLICKEYBYTES bytes; a bad key is a build setting
  // problem, not a bad package.
  if (!key || key->size() != crypto_sign_PUBLICKEYBYTES) {
    return std::unexpected(base::Error::local(UPDATE_NOT_CONFIGURED, "this build has no valid update signing key"));
  }
  const auto signature = decodeBase64(signatureBase64);
  // Short-circuiting means a signature that fails to decode, or has the wrong length, never
  // reaches the verify call; all three cases give the same error.
  if (!signature || signature->size() != crypto_sign_BYTES ||
      crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature->data()),
                                  reinterpret_cast<const unsigned char*>(package.data()), package.size(),
                                  reinterpret_cast<const unsigned char*>(key->data())) != 0) {
    return std::unexpected(base::Error::local(UPDATE_SIGNATURE_INVALID,
                                              "the update package's signature does not verify; it was discarded"));
  }
  return {};
}

std::expected<PackageInfo, base::Error> unpackPackage(std::string_view package, const fs::path& folder) {
  std::unique_ptr<archive, ReadDeleter> in(archive_read_new());
  if (!in) return std::unexpected(invalid("cannot read the package"));
  // Only the zstd filter and the tar format are enabled, so any other compression or format fails
  // on opening or on the first header.
  archive_read_support_filter_zstd(in.get());
  archive_read_support_format_tar(in.get());
  if (archive_read_open_memory(in.get(), package.data(), package.size()) != ARCHIVE_OK) {
    return std::unexpected(invalid(std::string("the package is not a zstd tar archive: ") + archive_error_string(in.get())));
  }
  std::optional<std::string> infoText;
  bool hasProgram = false;
  std::uint64_t total = 0;
  int entries = 0;
  archive_entry* entry = nullptr;
  while (true) {
    const int r = archive_read_next_header(in.get(), &entry);
    if (r == ARCHIVE_EOF) break;
    if (r != ARCHIVE_OK) return std::unexpected(invalid(std::string("the package is damaged: ") + archive_error_string(in.get())));
    // Counted before the name is checked, so a flood of rejected or folder entries still hits the
    // limit.
    if (++entries > MAX_ENTRIES) return std::unexpected(invalid("the package holds too many entries"));
    const char* rawName = archive_entry_pathname(entry);
    const std::string name = rawName ? rawName : "";
    // The name is checked before it is joined to the folder, so no target can climb out of it.
    if (!safeRelativePath(name)) return std::unexpected(invalid("the package holds an unsafe name: " + name));
    const fs::path target = folder / fs::path(name).lexically_normal();
    const auto type = archive_entry_filetype(entry);
    if (type == AE_IFDIR) {
      std::error_code ec;
      fs::create_directories(target, ec);
      if (ec) return std::unexpected(base::Error::local(UPDATE_INSTALL_FAILED, "cannot create " + target.string()));
      continue;
    }
    // Symbolic links, devices and hard links, which are tagged as regular files but carry a link
    // target, are all refused.
    if (type != AE_IFREG || archive_entry_hardlink(entry) != nullptr) {
      return std::unexpected(invalid("the package holds something other than files and folders: " + name));
    }
    // The sum uses the sizes declared in the headers, before any data is written; a negative size
    // counts as zero. For example, two 3 GiB entries sum to 6 GiB, so the second is refused before
    // it is written.
    total += static_cast<std::uint64_t>(std::max<la_int64_t>(archive_entry_size(entry), 0));
    if (total > MAX_UNPACKED_BYTES) return std::unexpected(invalid("the package unpacks to more than allowed"));
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (ec) return std::unexpected(base::Error::local(UPDATE_INSTALL_FAILED, "cannot create " + target.parent_path().string()));
    // package.json is kept in memory for parsing at the end; reading stops once 64 KiB has been
    // collected, so at most one further 4 KiB chunk can pass that mark.
    if (name == PACKAGE_INFO_FILE) {
      std::string text;
      char buffer[4096];
      la_ssize_t n = 0;
      while ((n = archive_read_data(in.get(), buffer, sizeof buffer)) > 0 && text.size() < 64 * 1024) {
        text.append(buffer, static_cast<std::size_t>(n));
      }
      if (n < 0) return std::unexpected(invalid("the package is damaged"));
      std::ofstream(target, std::ios::binary) << text;
      infoText = std::move(text);
      continue;
    }
    // Any execute bit in the archive, whether owner, group or others, makes the file 0755.
    const bool executable = (archive_entry_perm(entry) & 0111) != 0;
    if (auto written = writeEntry(in.get(), target, executable); !written) return std::unexpected(written.error());
    // The program counts only when the archive marks it executable.
    if (name == PROGRAM_FILE) hasProgram = executable;
  }
  if (!infoText) return std::unexpected(invalid("the package has no package.json"));
  if (!hasProgram) return std::unexpected(invalid("the package holds no executable " + std::string(PROGRAM_FILE)));
  // Validated last, so a bad package.json is found only after the other files are already in the
  // folder.
  return parseInfo(*infoText);
}

std::expected<PackageInfo, base::Error> readPackageInfo(const fs::path& programFolder) {
  std::ifstream in(programFolder / PACKAGE_INFO_FILE, std::ios::binary);
  if (!in) {
    return std::unexpected(base::Error::local(
        UPDATE_NOT_INSTALLABLE, "the program folder " + programFolder.string() +
                                    " was not installed from an update package; update it the way it was installed"));
  }
  std::ostringstream text;
  text << in.rdbuf();
  auto info = parseInfo(text.str());
  // A bad installed package.json is reported as UPDATE_NOT_INSTALLABLE but keeps parseInfo's
  // message.
  if (!info) return std::unexpected(base::Error::local(UPDATE_NOT_INSTALLABLE, info.error().message));
  return info;
}

std::expected<void, std::string> packPackage(const std::vector<fs::path>& files, const PackageInfo& info,
                                             const fs::path& out) {
  std::unique_ptr<archive, WriteDeleter> a(archive_write_new());
  if (!a) return std::unexpected("cannot create an archive");
  archive_write_add_filter_zstd(a.get());
  // Every entry is a regular file at the root: package.json with 0644 first, then each input under
  // its own file name.
  archive_write_set_format_pax_restricted(a.get());
  if (archive_write_open_filename(a.get(), out.c_str()) != ARCHIVE_OK) {
    return std::unexpected("cannot create " + out.string() + ": " + archive_error_string(a.get()));
  }
  const auto add = [&](const std::string& name, const std::string& bytes, int perm) -> std::expected<void, std::string> {
    std::unique_ptr<archive_entry, EntryDeleter> e(archive_entry_new());
    archive_entry_set_pathname(e.get(), name.c_str());
    archive_entry_set_filetype(e.get(), AE_IFREG);
    archive_entry_set_perm(e.get(), static_cast<mode_t>(perm));
    archive_entry_set_size(e.get(), static_cast<la_int64_t>(bytes.size()));
    // A short write counts as a failure as well as a failed header.
    if (archive_write_header(a.get(), e.get()) != ARCHIVE_OK ||
        archive_write_data(a.get(), bytes.data(), bytes.size()) != static_cast<la_ssize_t>(bytes.size())) {
      return std::unexpected("cannot add " + name + ": " + archive_error_string(a.get()));
    }
    return {};
  };
  const json manifest = {{"name", info.name}, {"version", info.version}, {"target", info.target}, {"arch", info.arch}};
  if (auto added = add(PACKAGE_INFO_FILE, manifest.dump(2) + "\n", 0644); !added) return added;
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::unexpected("cannot read " + file.string());
    std::ostringstream bytes;
    bytes << in.rdbuf();
    std::error_code ec;
    const auto perms = fs::status(file, ec).permissions();
    // Only the owner's execute bit decides whether the file is packed as 0755.
    const bool executable = (perms & fs::perms::owner_exec) != fs::perms::none;
    if (auto added = add(file.filename().string(), bytes.str(), executable ? 0755 : 0644); !added) return added;
  }
  // Closing finishes the zstd stream; if it fails, the output file is incomplete.
  if (archive_write_close(a.get()) != ARCHIVE_OK) return std::unexpected("cannot finish " + out.string());
  return {};
}

}  // namespace zelvora::updater
