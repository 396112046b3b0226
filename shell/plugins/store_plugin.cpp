// The key-value store plug-in: JSON store files ("zelvora.json",
// "zelvora.settings.json", ...) in the application data folder. Every change
// is written to disk before the call completes, atomically (temporary file,
// fsync, rename), so a crash leaves the old or the new file, never half of one.
// A file that cannot be parsed reads as an empty store.
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <mutex>
#include <sstream>

#include "shell/plugins/plugins.h"

namespace zelvora::shell {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Store names are plain file names; anything that could leave the data folder
// or hide a file is refused.
std::expected<std::string, base::Error> storeName(const json& args) {
  if (!args.is_object() || !args.contains("name") || !args["name"].is_string()) {
    return fail(INVALID_ARGUMENT, "args.name must name a store file");
  }
  const auto name = args["name"].get<std::string>();
  // A name cannot contain "/" and cannot start with ".", which rules out "..", "." and hidden
  // files while still allowing names like "zelvora.settings.json".
  const bool plain = !name.empty() && name.size() <= 128 && name.front() != '.' &&
                     name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-") ==
                         std::string::npos;
  if (!plain) return fail(INVALID_ARGUMENT, "store name must be a plain file name");
  return name;
}

// Does not check that args is an object, because every handler calls storeName before it calls
// storeKey.
std::expected<std::string, base::Error> storeKey(const json& args) {
  if (!args.contains("key") || !args["key"].is_string()) return fail(INVALID_ARGUMENT, "args.key must be a text");
  return args["key"].get<std::string>();
}

// Serializes every store operation, on every store name, behind one mutex. Each call rereads the
// file from disk, so the disk is the only state and a change made outside this class shows up on
// the next call.
class StoreFiles {
 public:
  explicit StoreFiles(fs::path dir) : dir_(std::move(dir)) {}

  // Runs `change` on the store's entries under the lock; writes the file when
  // `change` reports a modification.
  CommandResult with(const std::string& name, const std::function<CommandResult(json&, bool&)>& change) {
    std::lock_guard lock(mutex_);
    // The file is read again on every call, even when nothing will be changed.
    json entries = read(dir_ / name);
    bool modified = false;
    auto result = change(entries, modified);
    // The file is written only when the change succeeded and reported a modification; an error or
    // a read-only call leaves the disk untouched.
    if (result && modified) {
      if (auto written = write(dir_ / name, entries); !written) return std::unexpected(written.error());
    }
    return result;
  }

 private:
  static json read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return json::object();
    // With exceptions off, a parse error gives a discarded value. That value, like a top-level
    // array or number, fails the object test, so the store reads as empty.
    auto parsed = json::parse(in, nullptr, false);
    return parsed.is_object() ? parsed : json::object();
  }

  static std::expected<void, base::Error> write(const fs::path& path, const json& entries) {
    std::error_code ec;
    // A failure here is ignored; if the folder is still missing, the open below fails and reports
    // it.
    fs::create_directories(path.parent_path(), ec);
    // There is one temporary file per store; O_TRUNC below overwrites any that an earlier crash
    // left behind.
    const auto tmp = path.string() + ".tmp";
    // Text that is not valid UTF-8 is written with replacement characters instead of throwing
    // during the dump.
    const auto text = entries.dump(2, ' ', false, json::error_handler_t::replace);
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return std::unexpected(base::Error::local("STORE_WRITE_FAILED", "cannot write the store file"));
    std::size_t done = 0;
    bool ok = true;
    while (done < text.size()) {
      const auto n = ::write(fd, text.data() + done, text.size() - done);
      // A write that fails or makes no progress abandons the file instead of looping.
      if (n <= 0) {
        ok = false;
        break;
      }
      done += static_cast<std::size_t>(n);
    }
    // The fsync comes before the rename, so the name never points at content that is not yet on
    // disk.
    ok = ok && ::fsync(fd) == 0;
    ::close(fd);
    // On failure the temporary file is removed and the old store file stays as it was.
    if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
      ::unlink(tmp.c_str());
      return std::unexpected(base::Error::local("STORE_WRITE_FAILED", "cannot write the store file"));
    }
    return {};
  }

  fs::path dir_;
  std::mutex mutex_;
};

}  // namespace

void registerStorePlugin(Router& router, const PluginEnvironment& env) {
  // Each handler holds a shared reference, so the store files live as long as the router keeps any
  // handler.
  auto files = std::make_shared<StoreFiles>(env.dirs.appData);
  using Op = std::function<CommandResult(const json& args, json& entries, bool& modified)>;
  auto add = [&router, files](const std::string& op, Op body) {
    router.add("plugin:store|" + op, [files, body](const json& args) -> CommandResult {
      auto name = storeName(args);
      if (!name) return std::unexpected(name.error());
      // Capturing by reference holds because `with` runs the change before it returns.
      return files->with(*name, [&](json& entries, bool& modified) { return body(args, entries, modified); });
    });
  };
  auto whole = [](const json&, json& entries, bool&) -> CommandResult { return entries; };
  add("load", whole);
  add("get_store", whole);
  add("entries", whole);
  add("reload", whole);
  // Every change has already been written by `with`, so there is nothing left to save.
  add("save", [](const json&, json&, bool&) -> CommandResult { return nullptr; });  // writes are immediate
  add("get", [](const json& args, json& entries, bool&) -> CommandResult {
    auto key = storeKey(args);
    if (!key) return std::unexpected(key.error());
    // A missing key and a key stored as null both answer null.
    return entries.contains(*key) ? entries[*key] : json(nullptr);
  });
  add("has", [](const json& args, json& entries, bool&) -> CommandResult {
    auto key = storeKey(args);
    if (!key) return std::unexpected(key.error());
    return entries.contains(*key);
  });
  add("set", [](const json& args, json& entries, bool& modified) -> CommandResult {
    auto key = storeKey(args);
    if (!key) return std::unexpected(key.error());
    if (!args.contains("value")) return fail(INVALID_ARGUMENT, "args.value is missing");
    // An existing value is replaced. The value can be any JSON, including null.
    entries[*key] = args["value"];
    modified = true;
    return nullptr;
  });
  add("delete", [](const json& args, json& entries, bool& modified) -> CommandResult {
    auto key = storeKey(args);
    if (!key) return std::unexpected(key.error());
    // Deleting a missing key answers false and writes nothing.
    modified = entries.erase(*key) > 0;
    return modified;
  });
  auto clear = [](const json&, json& entries, bool& modified) -> CommandResult {
    entries = json::object();
    // The file is rewritten as an empty object even when the store was already empty.
    modified = true;
    return nullptr;
  };
  add("clear", clear);
  add("reset", clear);
  add("keys", [](const json&, json& entries, bool&) -> CommandResult {
    json keys = json::array();
    // nlohmann::json keeps object keys in std::map order, so keys, and values below, come sorted
    // by key rather than in the order they were set.
    for (const auto& [k, v] : entries.items()) keys.push_back(k);
    return keys;
  });
  add("values", [](const json&, json& entries, bool&) -> CommandResult {
    json values = json::array();
    for (const auto& [k, v] : entries.items()) values.push_back(v);
    return values;
  });
  // The number of keys at the top level of the store.
  add("length", [](const json&, json& entries, bool&) -> CommandResult { return entries.size(); });
}

}  // namespace zelvora::shell
