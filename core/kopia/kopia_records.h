// Records of kopia's JSON output that the bridge checks (kopia 0.18's shapes).
// Each validator checks the fields the program uses and accepts any others
// (newer kopia output still passes); on a mismatch it names the first offending
// field ("storage.type: metin bekleniyor").
//
// Thread safety: pure functions.
#pragma once

#include <expected>
#include <string>

#include <nlohmann/json.hpp>

namespace zelvora::kopia {

// One element of `snapshot list --json`: id, source {host, userName?, path},
// description?, startTime, endTime?, rootEntry? {type?, name?, summ? {size?,
// files?, symlinks?, dirs?}}, tags? (text to text), rootID?.
std::expected<void, std::string> validateKopiaSnapshot(const nlohmann::json& value);
// The whole `snapshot list --json` output: an array of snapshots.
std::expected<void, std::string> validateKopiaSnapshotList(const nlohmann::json& value);
// `repository status --json`: configFile?, storage? {type}, uniqueID?,
// description?, formatVersion? (text or number), contentFormat?, objectFormat?.
std::expected<void, std::string> validateKopiaRepositoryStatus(const nlohmann::json& value);
// kopia's keep counts: keepLatest, keepHourly, keepDaily, keepWeekly,
// keepMonthly, keepAnnual, each an optional non-negative integer.
std::expected<void, std::string> validateKopiaRetentionPolicy(const nlohmann::json& value);

}  // namespace zelvora::kopia
