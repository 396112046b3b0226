// SnapshotManifest: one finished backup. Written last, after every pack and
// index it depends on, so a manifest on disk always names a complete tree.
// kopiaJson() gives the record kopia prints for `snapshot list --json`.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/common/content_id.h"
#include "engine/common/error.h"

namespace zelvora::engine {

struct SnapshotSummary {
  std::uint64_t size = 0;
  std::uint64_t files = 0;
  std::uint64_t symlinks = 0;
  std::uint64_t dirs = 0;
  std::int64_t maxTimeNs = 0;
};

struct SnapshotStats {
  std::uint64_t newBlobs = 0;
  std::uint64_t newBytes = 0;      // plaintext bytes that were not yet stored
  std::uint64_t storedBytes = 0;   // bytes added to the repository
  std::uint64_t cachedFiles = 0;   // files taken from the previous snapshot unread
};

struct SnapshotManifest {
  std::string id;
  std::string host;
  std::string userName;
  std::string path;
  std::string description;
  std::string startTime;  // RFC 3339 UTC with nanoseconds
  std::string endTime;
  std::map<std::string, std::string> tags;
  ContentId root{};
  std::uint32_t rootMode = 0755;
  std::int64_t rootMtimeNs = 0;
  SnapshotSummary summary;
  SnapshotStats stats;
};

nlohmann::json toStoredJson(const SnapshotManifest& m);
Result<SnapshotManifest> fromStoredJson(const nlohmann::json& j);
nlohmann::json kopiaJson(const SnapshotManifest& m);

// RFC 3339 text in UTC with nanoseconds ("2026-12-16T06:32:27.123456789Z").
std::string rfc3339(std::int64_t unixNs);
std::int64_t nowNs();

}  // namespace zelvora::engine
