#include "engine/repo/snapshot.h"

#include <fmt/format.h>

#include <chrono>
#include <ctime>

namespace zelvora::engine {

std::int64_t nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string rfc3339(std::int64_t unixNs) {
  std::int64_t seconds = unixNs / 1'000'000'000;
  std::int64_t nanos = unixNs % 1'000'000'000;
  if (nanos < 0) {
    nanos += 1'000'000'000;
    seconds -= 1;
  }
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:09}Z", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                     tm.tm_hour, tm.tm_min, tm.tm_sec, nanos);
}

nlohmann::json toStoredJson(const SnapshotManifest& m) {
  return {
      {"id", m.id},
      {"host", m.host},
      {"userName", m.userName},
      {"path", m.path},
      {"description", m.description},
      {"startTime", m.startTime},
      {"endTime", m.endTime},
      {"tags", m.tags},
      {"root", idHex(m.root)},
      {"rootMode", m.rootMode},
      {"rootMtimeNs", m.rootMtimeNs},
      {"summary",
       {{"size", m.summary.size},
        {"files", m.summary.files},
        {"symlinks", m.summary.symlinks},
        {"dirs", m.summary.dirs},
        {"maxTimeNs", m.summary.maxTimeNs}}},
      {"stats",
       {{"newBlobs", m.stats.newBlobs},
        {"newBytes", m.stats.newBytes},
        {"storedBytes", m.stats.storedBytes},
        {"cachedFiles", m.stats.cachedFiles}}},
  };
}

Result<SnapshotManifest> fromStoredJson(const nlohmann::json& j) {
  try {
    SnapshotManifest m;
    m.id = j.at("id").get<std::string>();
    m.host = j.at("host").get<std::string>();
    m.userName = j.at("userName").get<std::string>();
    m.path = j.at("path").get<std::string>();
    m.description = j.at("description").get<std::string>();
    m.startTime = j.at("startTime").get<std::string>();
    m.endTime = j.at("endTime").get<std::string>();
    m.tags = j.at("tags").get<std::map<std::string, std::string>>();
    auto root = idFromHex(j.at("root").get<std::string>());
    if (!root) return fail(CORRUPT, "snapshot manifest has a bad root id");
    m.root = *root;
    m.rootMode = j.at("rootMode").get<std::uint32_t>();
    m.rootMtimeNs = j.at("rootMtimeNs").get<std::int64_t>();
    const auto& s = j.at("summary");
    m.summary = {s.at("size").get<std::uint64_t>(), s.at("files").get<std::uint64_t>(),
                 s.at("symlinks").get<std::uint64_t>(), s.at("dirs").get<std::uint64_t>(),
                 s.at("maxTimeNs").get<std::int64_t>()};
    const auto& t = j.at("stats");
    m.stats = {t.at("newBlobs").get<std::uint64_t>(), t.at("newBytes").get<std::uint64_t>(),
               t.at("storedBytes").get<std::uint64_t>(), t.at("cachedFiles").get<std::uint64_t>()};
    return m;
  } catch (const nlohmann::json::exception& e) {
    return fail(CORRUPT, std::string("snapshot manifest is malformed: ") + e.what());
  }
}

nlohmann::json kopiaJson(const SnapshotManifest& m) {
  nlohmann::json summ = {
      {"size", m.summary.size},         {"files", m.summary.files}, {"symlinks", m.summary.symlinks},
      {"dirs", m.summary.dirs},         {"maxTime", rfc3339(m.summary.maxTimeNs)},
      {"numFailed", 0},
  };
  nlohmann::json out = {
      {"id", m.id},
      {"source", {{"host", m.host}, {"userName", m.userName}, {"path", m.path}}},
      {"description", m.description},
      {"startTime", m.startTime},
      {"endTime", m.endTime},
      {"stats",
       {{"totalSize", m.summary.size},
        {"fileCount", m.summary.files},
        {"cachedFiles", m.stats.cachedFiles},
        {"nonCachedFiles", m.summary.files - m.stats.cachedFiles},
        {"dirCount", m.summary.dirs},
        {"errorCount", 0},
        // Beyond kopia's record: what this snapshot added to the repository,
        // before compression (new data) and as stored.
        {"newBytes", m.stats.newBytes},
        {"storedBytes", m.stats.storedBytes}}},
      {"rootEntry",
       {{"name", m.path.substr(m.path.find_last_of('/') + 1)},
        {"type", "d"},
        {"mode", fmt::format("0{:o}", m.rootMode)},
        {"mtime", rfc3339(m.rootMtimeNs)},
        {"obj", idHex(m.root)},
        {"summ", summ}}},
      {"rootID", idHex(m.root)},
      {"tags", m.tags},
  };
  return out;
}

}  // namespace zelvora::engine
