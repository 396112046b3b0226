// The preset catalogue shared with the service: the job type cards of the new
// job wizard, the presets of the accounting products (Logo, Mikro, Eta,
// Netsis) and the presets of the generic job types. Plain constant data; the
// service serves the same catalogue at /backup-jobs/presets.
//
// Thread safety: constants and a pure function; call from any thread.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zelvora::records {

struct BackupJobTypeCard {
  std::string_view type;
  std::string_view icon;
  std::string_view label;
  bool popular;
  bool soon;
};

struct ErpPreset {
  std::string_view id;
  std::string_view vendor;
  std::string_view productName;
  std::string_view shortDescription;
  std::string_view defaultInstallPath;
  std::span<const std::string_view> altInstallPaths;
  std::string_view databaseEngine;  // "mssql"
  int defaultPort;                  // 1433
  std::string_view dumpStrategy;    // "native_backup"
  std::string_view instanceHint;
  std::string_view databaseNotes;
  std::string_view recommendedCron;
  std::string_view recommendedCronLabel;
  std::string_view scheduleRationale;
  std::span<const std::string_view> excludePatterns;
  std::string_view helpPath;
};

struct RetentionPreset {
  std::optional<int> keepLatest;
  std::optional<int> keepHourly;
  std::optional<int> keepDaily;
  std::optional<int> keepWeekly;
  std::optional<int> keepMonthly;
  std::optional<int> keepAnnual;
};

struct GenericPreset {
  std::string_view type;
  std::string_view label;
  std::string_view shortDescription;
  RetentionPreset defaultRetention;
  std::string_view recommendedCron;
  std::string_view recommendedCronLabel;
  std::span<const std::string_view> excludePatternsHint;  // empty: none
  std::string_view helpPath;
};

// In display order.
extern const std::array<BackupJobTypeCard, 11> BACKUP_JOB_TYPE_CARDS;
extern const std::array<ErpPreset, 6> ERP_PRESETS;
extern const std::array<GenericPreset, 5> GENERIC_PRESETS;

const ErpPreset* findErpPreset(std::string_view id);
const GenericPreset* findGenericPreset(std::string_view type);

// The catalogue as the service sends it: {types: [card], erp: {id: preset},
// generic: {type: preset}}, members in lower camel case.
nlohmann::json backupJobsPresetsJson();

}  // namespace zelvora::records
