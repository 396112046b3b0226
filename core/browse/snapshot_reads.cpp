#include "core/browse/snapshot_reads.h"

#include <algorithm>
#include <filesystem>

#include "base/text.h"

#include "core/kopia/repository.h"
#include "core/kopia/snapshot_entries.h"

namespace zelvora::browse {
namespace {

using nlohmann::json;

base::Error invalid(std::string message) { return base::Error::local(BROWSE_INVALID_ARGUMENT, std::move(message)); }


base::Result<json> runJson(const kopia::KopiaExecutor& executor, const RepoAccess& repo,
                           std::vector<std::string> words, std::string_view command) {
  if (repo.configFile.empty() || repo.password == nullptr || repo.password->empty()) {
    return base::fail(base::Error::local(BROWSE_REPO_LOCKED, "the repository is locked"));
  }
  std::vector<std::string> args{"--config-file", repo.configFile};
  args.insert(args.end(), std::make_move_iterator(words.begin()), std::make_move_iterator(words.end()));
  auto ran = executor.run(args, {.env = {}, .secretEnv = {}, .password = repo.password});
  if (!ran) return base::fail(browseError(ran.error()));
  auto parsed = kopia::parseKopiaJson(ran->stdoutText, command);
  if (!parsed || !parsed->is_object()) {
    return base::fail(base::Error::local(BROWSE_ENGINE_FAILED, "the engine's answer to " + std::string(command) +
                                                                   " is not a JSON object"));
  }
  return std::move(*parsed);
}

std::optional<EntryType> typeOf(const std::string& word) {
  if (word == "file") return EntryType::File;
  if (word == "dir") return EntryType::Folder;
  if (word == "symlink") return EntryType::Symlink;
  return std::nullopt;
}

// One entry record; none when it is off-record.
std::optional<SnapshotEntry> readEntry(const json& j) {
  if (!j.is_object()) return std::nullopt;
  const auto text = [&](const char* name) -> std::optional<std::string> {
    const auto it = j.find(name);
    if (it == j.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  auto name = text("name");
  auto path = text("path");
  auto type = text("type");
  auto mtime = text("mtime");
  const auto size = j.find("size");
  if (!name || !path || !type || !mtime || size == j.end() || !size->is_number_unsigned()) return std::nullopt;
  auto kind = typeOf(*type);
  if (!kind) return std::nullopt;
  return SnapshotEntry{.name = std::move(*name),
                       .path = std::move(*path),
                       .type = *kind,
                       .size = size->get<std::uint64_t>(),
                       .mtime = std::move(*mtime),
                       .mode = text("mode").value_or(""),
                       .target = text("target").value_or("")};
}

base::Result<std::vector<SnapshotEntry>> readEntries(const json& list, std::string_view command) {
  if (!list.is_array()) return base::fail(base::Error::local(BROWSE_ENGINE_FAILED, std::string(command) + ": no entry list"));
  std::vector<SnapshotEntry> out;
  out.reserve(list.size());
  for (const auto& item : list) {
    auto entry = readEntry(item);
    if (!entry) return base::fail(base::Error::local(BROWSE_ENGINE_FAILED, std::string(command) + ": an entry is off-record"));
    out.push_back(std::move(*entry));
  }
  return out;
}

std::uint64_t countOf(const json& j, const char* name) {
  const auto it = j.find(name);
  return it != j.end() && it->is_number_unsigned() ? it->get<std::uint64_t>() : 0;
}

}  // namespace

std::string_view entryTypeName(EntryType type) {
  switch (type) {
    case EntryType::File: return "file";
    case EntryType::Folder: return "dir";
    case EntryType::Symlink: break;
  }
  return "symlink";
}

std::string_view changeName(Change change) {
  switch (change) {
    case Change::Added: return "added";
    case Change::Removed: return "removed";
    case Change::Changed: break;
  }
  return "changed";
}

base::Result<std::string> snapshotWord(const std::string& snapshotId, const std::string& path) {
  if (snapshotId.empty() || snapshotId.front() == '-' || snapshotId.find('/') != std::string::npos) {
    return base::fail(invalid("not a snapshot id"));
  }
  if (path.empty()) return snapshotId;
  if (!kopia::isSnapshotPath(path)) return base::fail(invalid("not a path inside a snapshot"));
  return snapshotId + "/" + path;
}

base::Error browseError(const kopia::KopiaError& error) {
  const std::string code = kopia::engineErrorCode(error.stderrText.value_or(""));
  if (error.code == kopia::KOPIA_EXEC_FAILED && error.exitCode) {
    if (code == "PATH_NOT_FOUND") return base::Error::local(BROWSE_PATH_NOT_FOUND, "no such entry in the snapshot");
    if (code == "NOT_FOUND") return base::Error::local(BROWSE_SNAPSHOT_NOT_FOUND, "no such snapshot in the repository");
  }
  json details = {{"engineCode", code.empty() ? json(nullptr) : json(code)},
                  {"stderr", error.stderrText.value_or("")}};
  return base::Error::local(BROWSE_ENGINE_FAILED, error.message, std::move(details));
}

base::Result<FolderListing> listFolder(const kopia::KopiaExecutor& executor, const RepoAccess& repo,
                                       const std::string& snapshotId, const std::string& path) {
  auto word = snapshotWord(snapshotId, path);
  if (!word) return base::fail(word.error());
  auto answer = runJson(executor, repo, {"ls", *word, "--limit=" + std::to_string(LIST_MAX_ENTRIES), "--json"}, "ls");
  if (!answer) return base::fail(answer.error());
  auto type = typeOf(answer->value("type", ""));
  auto entries = readEntries(answer->value("entries", json()), "ls");
  if (!type || !entries) return base::fail(base::Error::local(BROWSE_ENGINE_FAILED, "ls: the answer is off-record"));
  return FolderListing{.type = *type, .total = countOf(*answer, "total"), .entries = std::move(*entries)};
}

base::Result<FindResult> findEntries(const kopia::KopiaExecutor& executor, const RepoAccess& repo,
                                     const std::string& snapshotId, const std::string& path,
                                     const std::string& pattern, std::uint64_t limit) {
  auto word = snapshotWord(snapshotId, path);
  if (!word) return base::fail(word.error());
  if (pattern.empty()) return base::fail(invalid("an empty pattern"));
  // The pattern stands after the ID as a bare word: keep it from reading as an option.
  if (pattern.front() == '-') return base::fail(invalid("a pattern may not start with '-'"));
  auto answer = runJson(executor, repo, {"find", *word, pattern, "--limit=" + std::to_string(limit), "--json"}, "find");
  if (!answer) return base::fail(answer.error());
  auto matches = readEntries(answer->value("matches", json()), "find");
  if (!matches) return base::fail(matches.error());
  return FindResult{.matches = std::move(*matches), .truncated = answer->value("truncated", false)};
}

base::Result<DiffResult> diffSnapshots(const kopia::KopiaExecutor& executor, const RepoAccess& repo,
                                       const std::string& fromId, const std::string& toId, const std::string& path) {
  auto from = snapshotWord(fromId, path);
  if (!from) return base::fail(from.error());
  auto to = snapshotWord(toId, path);
  if (!to) return base::fail(to.error());
  auto answer = runJson(executor, repo, {"diff", *from, *to, "--json"}, "diff");
  if (!answer) return base::fail(answer.error());
  const json changes = answer->value("changes", json());
  auto entries = readEntries(changes, "diff");
  if (!entries) return base::fail(entries.error());
  DiffResult out;
  out.items.reserve(entries->size());
  for (std::size_t i = 0; i < entries->size(); ++i) {
    const json& record = changes[i];
    const std::string word = record.value("change", "");
    DiffItem item;
    item.entry = std::move((*entries)[i]);
    if (word == "added") item.change = Change::Added;
    else if (word == "removed") item.change = Change::Removed;
    else if (word == "changed") item.change = Change::Changed;
    else return base::fail(base::Error::local(BROWSE_ENGINE_FAILED, "diff: an unknown change"));
    if (item.change == Change::Changed) {
      if (const auto it = record.find("previousSize"); it != record.end() && it->is_number_unsigned())
        item.previousSize = it->get<std::uint64_t>();
      item.previousMtime = record.value("previousMtime", "");
    }
    out.items.push_back(std::move(item));
  }
  const json summary = answer->value("summary", json::object());
  out.summary = {.added = countOf(summary, "added"),
                 .removed = countOf(summary, "removed"),
                 .changed = countOf(summary, "changed"),
                 .addedBytes = countOf(summary, "addedBytes"),
                 .removedBytes = countOf(summary, "removedBytes"),
                 .changedBytes = countOf(summary, "changedBytes")};
  return out;
}

base::Result<void> restoreOneFile(const kopia::KopiaExecutor& executor, const RepoAccess& repo,
                                  const std::string& snapshotId, const std::string& path, const std::string& file) {
  auto word = snapshotWord(snapshotId, path);
  if (!word) return base::fail(word.error());
  if (path.empty()) return base::fail(invalid("a file inside the snapshot is needed"));
  if (!std::filesystem::path(file).is_absolute()) return base::fail(invalid("the copy's place must be absolute"));
  auto answer = runJson(executor, repo, {"snapshot", "restore", *word, file, "--no-progress", "--json"}, "restore");
  if (!answer) return base::fail(answer.error());
  return {};
}

}  // namespace zelvora::browse
