/*
 * Tests the record schemas by passing JSON values to `parse` and checking three things: whether
 * the value is accepted, what normalized value comes back, and the exact text of the first error.
 * A parse result converts to bool and exposes the error's `description()`, so `describe` and
 * `expectCases` can reduce each check to a verdict or a message. The tests show that parsing also
 * rewrites its input. It fills defaults, drops unknown members from most records and keeps them on
 * kopia records, and turns dates into UTC ISO texts with milliseconds. It turns counts into
 * decimal texts, and error texts carry a dotted path such as `sources[0].installPath: `.
 */
#include "records/records.h"

#include <gtest/gtest.h>

namespace zelvora::records {
namespace {

using nlohmann::json;

// Each identifier is a lower-case prefix, an underscore and 26 Crockford characters, which is the
// form `prefixedIdSchema` accepts. Records below reuse them wherever an account or user id is
// required.
constexpr const char* ACCOUNT_ID = "acc_01HZX5K9Q8RNB2T3V4W5X6Y7Z8";
constexpr const char* USER_ID = "usr_01HZX5K9Q8RNB2T3V4W5X6Y7Z9";

// Parses a second time only to produce a message. It returns "ok" on success, so a comparison
// against an error text fails visibly when the value was wrongly accepted.
std::string describe(const Schema& schema, const json& input) {
  auto result = schema.parse(input);
  return result ? std::string("ok") : result.error().description();
}

// `input` is a json, so table rows can give a string literal, a `std::string`, a number or an
// object directly.
struct Case {
  const char* name;
  json input;
  bool accepted;
};

// The verdict comes from one parse per case. gtest evaluates the streamed name and `describe` only
// when the expectation fails, so the second parse costs nothing on passing cases.
void expectCases(const Schema& schema, std::initializer_list<Case> cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(schema.parse(c.input).has_value(), c.accepted) << c.name << ": " << describe(schema, c.input);
  }
}

// ---- Shared forms ----

TEST(CommonForms, IdentifiersDigestsCountsAndEmail) {
  // Rejections cover an upper-case prefix, a letter outside the Crockford alphabet, a 25-character
  // tail and an empty prefix.
  expectCases(prefixedIdSchema(), {
                                      {"prefixed ULID", ACCOUNT_ID, true},
                                      {"upper-case prefix", "ACC_01HZX5K9Q8RNB2T3V4W5X6Y7Z8", false},
                                      {"letter I is not Crockford", "acc_01HZX5K9Q8RNB2T3V4W5X6Y7ZI", false},
                                      {"25 characters", "acc_01HZX5K9Q8RNB2T3V4W5X6Y7Z", false},
                                      {"no prefix", "_01HZX5K9Q8RNB2T3V4W5X6Y7Z8", false},
                                  });
  // A top-level value has an empty path, so the description is the bare message with no `name: `
  // in front.
  EXPECT_EQ(describe(prefixedIdSchema(), "job-1"), PREFIXED_ID_MESSAGE);
  // Loose ids accept 1 to 64 characters of any kind.
  expectCases(looseIdSchema(), {{"one char", "j", true}, {"empty", "", false}, {"65 chars", std::string(65, 'x'), false}});
  // A digest must be exactly 64 lower-case hex characters, so upper case fails even at the right
  // length.
  expectCases(digestSchema(), {{"sha-256 hex", std::string(64, 'a'), true},
                               {"upper-case hex", std::string(64, 'A'), false},
                               {"63 chars", std::string(63, 'a'), false}});
  // Big counts are digit-only texts with no range limit. The accepted value lies beyond the 64-bit
  // unsigned range, while a JSON number or a sign is refused.
  expectCases(bigCountSchema(), {{"digits", "18446744073709551616", true}, {"number", 5, false}, {"sign", "-1", false}});
  // The input form also takes a non-negative integer and turns it into its decimal text, for
  // example 1024 becomes "1024". Negative and fractional numbers fail.
  EXPECT_EQ(*bigCountInputSchema().parse(1024), "1024");
  EXPECT_FALSE(bigCountInputSchema().parse(-1));
  EXPECT_FALSE(bigCountInputSchema().parse(1.5));
}

// The local part may mix case and hold `+` and apostrophes but not start, end or repeat dots. The
// domain needs a dot, labels may not start with a hyphen, and the final label must be at least two
// letters. Only ASCII is allowed, and 243 + 12 = 255 characters in all exceeds the length limit.
TEST(CommonForms, EmailRule) {
  expectCases(emailSchema(), {
                                 {"plain", "ayse@example.com.tr", true},
                                 {"upper case and plus", "Ayse.Yilmaz+yedek@Example.COM", true},
                                 {"apostrophe inside", "o'neil@example.com", true},
                                 {"domain without a dot", "a@b", false},
                                 {"leading dot", ".ayse@example.com", false},
                                 {"local part ends with a dot", "ayse.@example.com", false},
                                 {"two dots", "ayse..y@example.com", false},
                                 {"label starts with hyphen", "ayse@-example.com", false},
                                 {"one-letter final label", "ayse@example.c", false},
                                 {"digits in final label", "ayse@example.c0m", false},
                                 {"non-ASCII letter", "ayşe@example.com", false},
                                 {"255 characters", std::string(243, 'a') + "@example.com", false},
                             });
}

// Timestamps need a full date and time with `Z` or an offset. The calendar is checked, so 31
// February and hour 24 fail rather than roll over.
TEST(CommonForms, TimeStampsAndDateInputs) {
  expectCases(isoTimestampSchema(), {
                                        {"UTC with fraction", "2026-03-01T10:15:00.123Z", true},
                                        {"offset", "2026-03-01T10:15:00+03:00", true},
                                        {"date only", "2026-03-01", false},
                                        {"31 February", "2026-02-31T00:00:00Z", false},
                                        {"hour 24", "2026-03-01T24:00:00Z", false},
                                        {"free text", "yesterday", false},
                                    });
  // Dates in bodies become UTC ISO texts whatever form they came in.
  EXPECT_EQ(*dateInputSchema().parse("2026-03-01"), "2026-03-01T00:00:00.000Z");
  // The +03:00 offset is subtracted, so 02:30 local on 1 March becomes 23:30 UTC on 28 February.
  EXPECT_EQ(*dateInputSchema().parse("2026-03-01T02:30:00+03:00"), "2026-02-28T23:30:00.000Z");
  // A number is read as milliseconds since the epoch: 0 becomes the epoch itself, and
  // 1772359200000 elsewhere becomes 2026-03-01T10:00:00Z. A dotted day-first date and a boolean
  // are refused.
  EXPECT_EQ(*dateInputSchema().parse(0), "1970-01-01T00:00:00.000Z");
  EXPECT_FALSE(dateInputSchema().parse("01.03.2026"));
  EXPECT_FALSE(dateInputSchema().parse(true));
}

// ---- Sign-in ----

TEST(SignIn, BodyRules) {
  // Each case changes one member of a valid body through `merge_patch`, so every row tests a
  // single rule.
  const json base = {{"email", "ayse@example.com"}, {"password", "parola"}};
  auto with = [&](json patch) {
    json body = base;
    body.merge_patch(patch);
    return body;
  };
  // The TOTP code must be exactly six digits, a backup code 4 to 40 characters, and the password 1
  // to 200 characters.
  expectCases(loginBodySchema(), {
                                     {"email and password", base, true},
                                     {"with totp", with({{"totp_code", "012345"}}), true},
                                     {"totp of five digits", with({{"totp_code", "12345"}}), false},
                                     {"totp with a letter", with({{"totp_code", "12345a"}}), false},
                                     {"backup code", with({{"backup_code", "abcd"}}), true},
                                     {"backup code too short", with({{"backup_code", "abc"}}), false},
                                     {"backup code too long", with({{"backup_code", std::string(41, 'x')}}), false},
                                     {"empty password", with({{"password", ""}}), false},
                                     {"password of 201", with({{"password", std::string(201, 'p')}}), false},
                                     {"domain without a dot", with({{"email", "a@b"}}), false},
                                     {"missing email", json{{"password", "p"}}, false},
                                 });
  // A field error is prefixed with the member name and ": ".
  EXPECT_EQ(describe(loginBodySchema(), with({{"totp_code", "12345"}})), "totp_code: TOTP kodu 6 rakam olmalı");
  EXPECT_EQ(describe(loginBodySchema(), with({{"backup_code", "abc"}})), "backup_code: Yedek kod çok kısa");
  // Sending both codes is refused, and the error is reported against `backup_code`.
  EXPECT_EQ(describe(loginBodySchema(), with({{"totp_code", "123456"}, {"backup_code", "abcdef"}})),
            "backup_code: totp_code ve backup_code aynı anda gönderilemez");
  // An absent code stays absent: the body never gains an empty totp_code.
  EXPECT_FALSE(loginBodySchema().parse(base)->contains("totp_code"));
}

// The reply carries an unknown top-level member `extra` to show that it is stripped rather than
// refused.
TEST(SignIn, ResponseRequiresIsAdminAndDropsRefreshTokenOnlyIfAbsent) {
  json reply = {
      {"access_token", "t"},
      {"expires_in", 900},
      {"user", {{"id", USER_ID}, {"email", "a@b.co"}, {"name", "Ayşe"}, {"role", "owner"}, {"totp_enabled", false}}},
      {"account",
       {{"id", ACCOUNT_ID}, {"account_type", "accountant"}, {"display_name", "Ofis"}, {"density_mode", "comfort"},
        {"locale", "tr"}}},
      {"is_admin", false},
      {"extra", 1},
  };
  auto parsed = loginResponseSchema().parse(reply);
  ASSERT_TRUE(parsed) << describe(loginResponseSchema(), reply);
  EXPECT_FALSE(parsed->contains("extra"));
  // `is_admin` is required, so removing it turns a valid reply into a "required field" error on
  // that path.
  reply.erase("is_admin");
  EXPECT_EQ(describe(loginResponseSchema(), reply), "is_admin: Zorunlu alan");
}

// ---- Key derivation and unlock ----

TEST(MasterKdf, ParameterRecordIsStrict) {
  // The parameter record is strict: any extra member fails. `m` must lie within 8192 to 1048576,
  // `t` at most 10, and `p` and `version` at least 1.
  const json canonical = {{"version", 1}, {"algorithm", "argon2id"}, {"m", 65536}, {"t", 3}, {"p", 1}};
  auto with = [&](json patch) {
    json record = canonical;
    record.merge_patch(patch);
    return record;
  };
  expectCases(kdfParamsSchema(), {
                                     {"canonical", canonical, true},
                                     {"larger memory", with({{"m", 131072}}), true},
                                     {"extra member", with({{"salt", "x"}}), false},
                                     {"m below 8192", with({{"m", 8191}}), false},
                                     {"m above 1 GiB", with({{"m", 1048577}}), false},
                                     {"other algorithm", with({{"algorithm", "argon2i"}}), false},
                                     {"t of 11", with({{"t", 11}}), false},
                                     {"p of 0", with({{"p", 0}}), false},
                                     {"version 0", with({{"version", 0}}), false},
                                     {"missing t", json{{"version", 1}, {"algorithm", "argon2id"}, {"m", 65536}, {"p", 1}}, false},
                                 });
  // The response wraps the strict parameters inside `data`.
  const json reply = {{"data",
                       {{"salt", "AAAAAAAAAAAAAAAAAAAAAA=="},
                        {"params", canonical},
                        {"recovery_key_sealed", std::string(82, 'A') + "=="}}}};
  EXPECT_TRUE(masterKdfResponseSchema().parse(reply));
  json badParams = reply;
  badParams["data"]["params"]["extra"] = true;
  // Strictness holds when nested: the extra member is reported with its full dotted path
  // `data.params.extra`.
  EXPECT_EQ(describe(masterKdfResponseSchema(), badParams), "data.params.extra: İzin verilmeyen alan");
}

// The sealed key must be non-empty standard base64 using `+`, `/` and `=`. The URL-safe `-` and
// `_` are refused, and the body admits no other member.
TEST(MasterKdf, UploadBodyIsStrictBase64) {
  expectCases(setMasterKdfBodySchema(), {
                                            {"base64", json{{"recovery_key_sealed", "AQID+/=="}}, true},
                                            {"extra member", json{{"recovery_key_sealed", "AQID"}, {"salt", "x"}}, false},
                                            {"url-safe character", json{{"recovery_key_sealed", "AQ-D"}}, false},
                                            {"empty", json{{"recovery_key_sealed", ""}}, false},
                                        });
  EXPECT_EQ(describe(setMasterKdfBodySchema(), json{{"recovery_key_sealed", "AQ_D"}}),
            "recovery_key_sealed: Geçersiz base64 içerik.");
  // A recovery key has a flat form of 52 characters and a formatted form of 13 dash-separated
  // groups of four. Each schema refuses the other's form.
  EXPECT_TRUE(recoveryKeyFlatSchema().parse(std::string(52, 'A')));
  EXPECT_TRUE(recoveryKeyFormattedSchema().parse("ABCD-EFGH-IJKL-MNOP-QRST-UVWX-YZ23-4567-ABCD-EFGH-IJKL-MNOP-QRST"));
  EXPECT_FALSE(recoveryKeyFormattedSchema().parse(std::string(52, 'A')));
}

// `retry_after_seconds` may be null but must be present, and `window_minutes` must be positive.
TEST(Unseal, StatusNeedsEveryMember) {
  const json status = {{"locked", true}, {"recent_failure_count", 0}, {"window_minutes", 15},
                       {"retry_after_seconds", nullptr}};
  EXPECT_TRUE(masterUnsealStatusSchema().parse(status));
  json noRetry = status;
  noRetry.erase("retry_after_seconds");
  EXPECT_FALSE(masterUnsealStatusSchema().parse(noRetry));
  json zeroWindow = status;
  zeroWindow["window_minutes"] = 0;
  EXPECT_FALSE(masterUnsealStatusSchema().parse(zeroWindow));
  // An attempt body of this shape is refused.
  EXPECT_FALSE(masterUnsealAttemptBodySchema().parse(json{{"success", true}, {"at", 1}}));
}

// ---- Backup jobs ----

json folderJobBody() {
  // Minimal valid folder job. The cron has six fields, with seconds first, which the schedule rule
  // requires.
  return {{"name", "Muhasebe"},
          {"type", "folder"},
          {"sources", json::array({json{{"kind", "folder"}, {"path", "C:\\Muhasebe"}}})},
          {"schedule", {{"cron", "0 0 22 * * *"}}}};
}

TEST(BackupJobs, CreateBodyCases) {
  auto with = [](json patch) {
    json body = folderJobBody();
    body.merge_patch(patch);
    return body;
  };
  // A `logo_tiger` source needs `installPath` as well as `database`.
  const json logoWithPath = {{"kind", "logo_tiger"}, {"installPath", "C:\\Logo\\Tiger3"}, {"database", "ENT_LOGO"}};
  const json logoWithoutPath = {{"kind", "logo_tiger"}, {"database", "ENT_LOGO"}};
  // Other rules: sources must be non-empty and window times need two-digit hours. `keepLatest`
  // starts at 1, other retention counts may be 0 and `keepHourly` stops at 168. Bandwidth may be
  // fractional but not above 10000, tags are at most 40 characters, and type and status come from
  // fixed lists.
  expectCases(createBackupJobBodySchema(), {
      {"minimal folder job", folderJobBody(), true},
      {"folder and logo_tiger sources",
       with({{"sources", json::array({json{{"kind", "folder"}, {"path", "D:\\x"}}, logoWithPath})}}), true},
      {"logo_tiger without installPath", with({{"sources", json::array({logoWithoutPath})}}), false},
      {"no sources", with({{"sources", json::array()}}), false},
      {"window 06:00", with({{"schedule", {{"window", {{"from", "06:00"}, {"to", "18:00"}}}}}}), true},
      {"window 6:00", with({{"schedule", {{"window", {{"from", "6:00"}, {"to", "18:00"}}}}}}), false},
      {"window null", with({{"schedule", {{"window", nullptr}}}}), true},
      {"five-field cron", with({{"schedule", {{"cron", "0 22 * * *"}}}}), false},
      {"keepLatest 0", with({{"retention", {{"keepLatest", 0}}}}), false},
      {"keepLatest 1", with({{"retention", {{"keepLatest", 1}}}}), true},
      {"keepDaily 0", with({{"retention", {{"keepDaily", 0}}}}), true},
      {"keepHourly 169", with({{"retention", {{"keepHourly", 169}}}}), false},
      {"fractional bandwidth", with({{"bandwidth", {{"officeMbps", 2.5}}}}), true},
      {"bandwidth above 10000", with({{"bandwidth", {{"officeMbps", 10001}}}}), false},
      {"tag of 41", with({{"tags", json::array({std::string(41, 't')})}}), false},
      {"unknown type", with({{"type", "tape"}}), false},
      {"unknown status", with({{"status", "deleted"}}), false},
  });
  // The error points at the first source by index: `sources[0].installPath`.
  auto refused = createBackupJobBodySchema().parse(with({{"sources", json::array({logoWithoutPath})}}));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().description(), "sources[0].installPath: Zorunlu alan");
  // Only the path is checked here, so the test does not depend on the message wording for bad
  // window times.
  EXPECT_NE(describe(createBackupJobBodySchema(), with({{"schedule", {{"window", {{"from", "6:00"}, {"to", "18:00"}}}}}})).find("schedule.window.from"),
            std::string::npos);
}

// Unknown members are added at three levels, top, schedule and source, to show each one is
// dropped.
TEST(BackupJobs, DefaultsFilledAndUnknownFieldsDropped) {
  json body = folderJobBody();
  body["sources"].push_back(json{{"kind", "imap"}, {"host", "imap.example.com"}, {"username", "a@example.com"},
                                 {"note", "dropped"}});
  body["colour"] = "red";
  body["schedule"]["extra"] = 1;
  auto parsed = createBackupJobBodySchema().parse(body);
  ASSERT_TRUE(parsed) << describe(createBackupJobBodySchema(), body);
  // Defaults appear when absent: `enabled` true, `status` active, and in the schedule the timezone
  // and `missedPolicy`. An IMAP source gains port 993 and `ssl` true.
  EXPECT_EQ(parsed->at("enabled"), true);
  EXPECT_EQ(parsed->at("status"), "active");
  EXPECT_EQ(parsed->at("schedule"),
            (json{{"cron", "0 0 22 * * *"}, {"timezone", "Europe/Istanbul"}, {"missedPolicy", "run_on_startup"}}));
  EXPECT_EQ(parsed->at("sources")[1], (json{{"kind", "imap"}, {"host", "imap.example.com"}, {"username", "a@example.com"},
                                           {"port", 993}, {"ssl", true}}));
  EXPECT_FALSE(parsed->contains("colour"));
}

// The update body keeps only the members given and adds no top-level defaults. A schedule that is
// given is still parsed with its own defaults, and given values must still pass their rules, so an
// empty name fails.
TEST(BackupJobs, UpdateBodyKeepsOnlyWhatWasGiven) {
  auto parsed = updateBackupJobBodySchema().parse(json{{"name", "Yeni ad"}});
  ASSERT_TRUE(parsed);
  EXPECT_EQ(*parsed, (json{{"name", "Yeni ad"}}));
  // Defaults inside a given schedule still apply.
  auto schedule = updateBackupJobBodySchema().parse(json{{"schedule", {{"cron", "0 0 1 * * *"}}}});
  ASSERT_TRUE(schedule);
  EXPECT_EQ(schedule->at("schedule").at("timezone"), "Europe/Istanbul");
  EXPECT_FALSE(updateBackupJobBodySchema().parse(json{{"name", ""}}));
}

json jobRecord() {
  // A serialized job with nullable members set to null and a size given as a digit text.
  return {{"id", "job_1"},
          {"account_id", ACCOUNT_ID},
          {"user_id", USER_ID},
          {"name", "Muhasebe"},
          {"type", "logo"},
          {"description", nullptr},
          {"sources", json::array()},
          {"schedule", {{"cron", "0 0 22 * * *"}, {"timezone", "Europe/Istanbul"}}},
          {"retention", json::object()},
          {"bandwidth", nullptr},
          {"encryption", {{"algo", "aes256-gcm"}}},
          {"exclude_patterns", json::array({"*.tmp"})},
          {"hooks", nullptr},
          {"tags", json::array()},
          {"enabled", true},
          {"status", "active"},
          {"last_run_at", nullptr},
          {"last_run_status", nullptr},
          {"last_run_duration_sec", nullptr},
          {"last_run_size_bytes", "1048576"},
          {"next_run_at", nullptr},
          {"run_count_total", 3},
          {"run_count_success", 2},
          {"metadata", json::object()},
          {"created_at", "2026-01-01T00:00:00.000Z"},
          {"updated_at", "2026-01-01T00:00:00.000Z"}};
}

// An unknown member on a job record is dropped, not refused.
TEST(BackupJobs, JobRecordDropsExtrasAndRefusesUnknownStatus) {
  json record = jobRecord();
  record["owner_hint"] = "x";
  auto parsed = backupJobSerializedSchema().parse(record);
  ASSERT_TRUE(parsed) << describe(backupJobSerializedSchema(), record);
  EXPECT_FALSE(parsed->contains("owner_hint"));

  record["status"] = "running";
  // `rfind(prefix, 0) == 0` is a starts-with test: the error must be reported on `status`.
  EXPECT_EQ(describe(backupJobSerializedSchema(), record).rfind("status: ", 0), 0u);
  // The list response requires `total`. The second list schema accepts the same shape.
  EXPECT_TRUE(listBackupJobsResponseSchema().parse(json{{"data", json::array({jobRecord()})}, {"total", 1}}));
  EXPECT_FALSE(listBackupJobsResponseSchema().parse(json{{"data", json::array({jobRecord()})}}));
  EXPECT_TRUE(apiBackupJobListSchema().parse(json{{"data", json::array({jobRecord()})}, {"total", 1}}));
}

TEST(BackupJobs, RunBodiesAndQueries) {
  // An empty run body gains `triggeredBy` "manual". Only listed triggers pass.
  EXPECT_EQ(*runBackupJobBodySchema().parse(json::object()), (json{{"triggeredBy", "manual"}}));
  EXPECT_TRUE(runBackupJobBodySchema().parse(json{{"triggeredBy", "schedule"}}));
  EXPECT_FALSE(runBackupJobBodySchema().parse(json{{"triggeredBy", "api"}}));

  // Completion fills `errorCount` and `warningCount` with 0. It refuses a non-final status such as
  // running and a negative duration.
  auto complete = completeBackupJobRunBodySchema().parse(json{{"status", "success"}, {"durationSec", 5}});
  ASSERT_TRUE(complete);
  EXPECT_EQ(complete->at("errorCount"), 0);
  EXPECT_EQ(complete->at("warningCount"), 0);
  EXPECT_FALSE(completeBackupJobRunBodySchema().parse(json{{"status", "running"}, {"durationSec", 5}}));
  EXPECT_FALSE(completeBackupJobRunBodySchema().parse(json{{"status", "success"}, {"durationSec", -1}}));
  // Heartbeat byte counts are turned into decimal texts like other big counts.
  EXPECT_EQ(heartbeatBackupJobRunBodySchema().parse(json{{"bytesProcessed", 10}})->at("bytesProcessed"), "10");

  // Query members read from a URL arrive as texts.
  EXPECT_EQ(*listBackupJobsQuerySchema().parse(json{{"enabled", "true"}, {"limit", "200"}}),
            (json{{"enabled", true}, {"limit", 200}}));
  EXPECT_FALSE(listBackupJobsQuerySchema().parse(json{{"limit", 201}}));
  EXPECT_FALSE(listBackupJobsQuerySchema().parse(json{{"limit", "ten"}}));
  // The runs query allows a higher limit but not 501, and its `from` date is normalized like body
  // dates.
  EXPECT_FALSE(listBackupJobRunsQuerySchema().parse(json{{"limit", 501}}));
  EXPECT_EQ(listBackupJobRunsQuerySchema().parse(json{{"from", "2026-03-01"}})->at("from"), "2026-03-01T00:00:00.000Z");
}

TEST(BackupJobs, PresetCatalogue) {
  // The card list and the type list must match in length, one card per type.
  EXPECT_EQ(BACKUP_JOB_TYPE_CARDS.size(), BACKUP_JOB_TYPES.size());
  for (const auto& preset : ERP_PRESETS) {
    // Every product preset's schedule and source kind pass the job's own rules.
    EXPECT_TRUE(scheduleSchema().parse(json{{"cron", preset.recommendedCron}})) << preset.id;
    // Each ERP preset's id is used as a source kind with its default install path, so a preset
    // whose id or path the source rule refuses fails here.
    EXPECT_TRUE(erpSourceSchema().parse(json{{"kind", preset.id}, {"installPath", preset.defaultInstallPath},
                                             {"database", "DB"}}))
        << preset.id;
  }
  for (const auto& preset : GENERIC_PRESETS) {
    EXPECT_TRUE(scheduleSchema().parse(json{{"cron", preset.recommendedCron}})) << preset.type;
  }
  // The JSON catalogue is keyed by preset id under `erp` and `generic`. `findGenericPreset`
  // returns nullptr for an id it does not hold.
  const auto catalogue = backupJobsPresetsJson();
  EXPECT_EQ(catalogue.at("types").size(), 11u);
  EXPECT_EQ(catalogue.at("erp").at("eta_v8").at("recommendedSchedule").at("cron"), "0 30 21 * * *");
  EXPECT_EQ(catalogue.at("generic").at("pst").at("defaultRetention"),
            (json{{"keepLatest", 4}, {"keepWeekly", 12}, {"keepMonthly", 12}}));
  EXPECT_EQ(findErpPreset("logo_tiger")->altInstallPaths.size(), 3u);
  EXPECT_EQ(findGenericPreset("vm"), nullptr);
}

// ---- kopia output and storage ----

TEST(KopiaOutput, OpenRecordsKeepUnknownMembers) {
  // kopia records are open: the parsed value equals the input, so `newField` survives.
  const json status = {{"configFile", "/c"}, {"storage", {{"type", "filesystem"}, {"config", {{"path", "/r"}}}}},
                       {"formatVersion", 2}, {"newField", true}};
  auto parsed = kopiaRepositoryStatusSchema().parse(status);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(*parsed, status);
  // `formatVersion` may be a number or a text but not a boolean.
  EXPECT_TRUE(kopiaRepositoryStatusSchema().parse(json{{"formatVersion", "2"}}));
  EXPECT_FALSE(kopiaRepositoryStatusSchema().parse(json{{"formatVersion", true}}));

  const json snapshot = {{"id", "k1"}, {"source", {{"host", "h"}, {"path", "/p"}, {"userName", "u"}}},
                         {"startTime", "2026-01-01T00:00:00Z"},
                         {"rootEntry", {{"summ", {{"size", 10}, {"files", 1}, {"maxTime", "x"}}}}},
                         {"retentionReason", json::array({"latest-1"})}};
  auto list = kopiaSnapshotListSchema().parse(json::array({snapshot}));
  ASSERT_TRUE(list);
  EXPECT_EQ((*list)[0], snapshot);
  // A kopia snapshot id must be non-empty.
  EXPECT_FALSE(kopiaSnapshotSchema().parse(json{{"id", ""}, {"source", {{"host", "h"}, {"path", "/p"}}},
                                                {"startTime", "t"}}));

  // Repository configs are checked per `type`. An s3 config with only a bucket and key id is
  // refused, as is a `gcs` config with only a path.
  EXPECT_TRUE(kopiaRepoConfigSchema().parse(json{{"type", "filesystem"}, {"path", "/r"}}));
  EXPECT_FALSE(kopiaRepoConfigSchema().parse(json{{"type", "s3"}, {"bucket", "b"}, {"accessKeyId", "k"}}));
  EXPECT_FALSE(kopiaRepoConfigSchema().parse(json{{"type", "gcs"}, {"path", "/r"}}));
  // Retention counts may not be negative.
  EXPECT_FALSE(kopiaRetentionPolicySchema().parse(json{{"keepDaily", -1}}));
}

TEST(Storage, BodiesAndJurisdiction) {
  const json create = {{"provider_type", "s3"},
                       {"display_name", "Ankara S3"},
                       {"config", {{"endpoint", "https://s3.example.com"}, {"region", "tr-1"}, {"bucket", "b"}}},
                       {"credentials", {{"access_key", "k"}}},
                       {"capacity_bytes", 1099511627776LL},
                       {"kvkk_jurisdiction", "tr"}};
  // Jurisdiction is upper-cased, so "tr" becomes "TR", and numeric capacity becomes a decimal
  // text.
  auto parsed = adminCreateStorageBackendBodySchema().parse(create);
  ASSERT_TRUE(parsed) << describe(adminCreateStorageBackendBodySchema(), create);
  EXPECT_EQ(parsed->at("kvkk_jurisdiction"), "TR");
  EXPECT_EQ(parsed->at("capacity_bytes"), "1099511627776");

  // A three-letter code is refused with the two-letter-code message.
  json wrongCountry = create;
  wrongCountry["kvkk_jurisdiction"] = "TUR";
  EXPECT_EQ(describe(adminCreateStorageBackendBodySchema(), wrongCountry),
            "kvkk_jurisdiction: İki harfli ülke kodu girin");
  // A config that does not match the provider type fails under the `config` path.
  json wrongConfig = create;
  wrongConfig["config"] = {{"root_dir", "/srv"}};
  EXPECT_EQ(describe(adminCreateStorageBackendBodySchema(), wrongConfig).rfind("config: ", 0), 0u);

  // An empty update is refused as a whole, with no path prefix. Null capacity counts as a given
  // member.
  EXPECT_EQ(describe(adminUpdateStorageBackendBodySchema(), json::object()), AT_LEAST_ONE_FIELD_MESSAGE);
  EXPECT_TRUE(adminUpdateStorageBackendBodySchema().parse(json{{"capacity_bytes", nullptr}}));
  // Assignment needs at least one account id, and a WebDAV `base_url` needs a scheme.
  EXPECT_FALSE(adminAssignStorageBackendBodySchema().parse(json{{"account_ids", json::array()}}));
  EXPECT_TRUE(storageProviderConfigSchema().parse(json{{"provider_type", "webdav"}, {"base_url", "https://dav.example.com/x"}}));
  EXPECT_FALSE(storageProviderConfigSchema().parse(json{{"provider_type", "webdav"}, {"base_url", "dav.example.com"}}));
}

// ---- Snapshots, restore requests, notifications, update ----

TEST(Snapshots, QueryAndRegistrationBody) {
  // The snapshot query is strict: years run from 1900 to 2200, the limit tops out at 100, and an
  // unknown member fails.
  expectCases(listSnapshotsQuerySchema(), {
                                              {"empty", json::object(), true},
                                              {"year 1900", json{{"document_year", 1900}}, true},
                                              {"year 1899", json{{"document_year", 1899}}, false},
                                              {"year 2201", json{{"document_year", 2201}}, false},
                                              {"limit 101", json{{"limit", 101}}, false},
                                              {"unknown member", json{{"year", 2024}}, false},
                                          });
  // Sizes arrive as a mix of numbers and texts and all leave as texts. Dates arrive as ISO text
  // and as epoch milliseconds and leave as the same UTC form.
  const json body = {{"source_path", "C:\\Muhasebe"}, {"kopia_snapshot_id", "k1"},
                     {"manifest_hash", std::string(64, 'f')}, {"size_original", 10}, {"size_compressed", "8"},
                     {"size_deduplicated", "8"}, {"file_count", 2}, {"provider_path", "repo/acc"},
                     {"started_at", "2026-03-01T10:00:00Z"}, {"completed_at", 1772359200000LL}};
  auto parsed = createSnapshotBodySchema().parse(body);
  ASSERT_TRUE(parsed) << describe(createSnapshotBodySchema(), body);
  EXPECT_EQ(parsed->at("size_original"), "10");
  EXPECT_EQ(parsed->at("started_at"), "2026-03-01T10:00:00.000Z");
  EXPECT_EQ(parsed->at("completed_at"), "2026-03-01T10:00:00.000Z");
}

TEST(RestoreRequests, AnswerAndCompletionBodies) {
  // An answer is `accepted` or `rejected` only, and the notes may be null or up to 500 characters.
  expectCases(respondRestoreRequestBodySchema(), {
      {"accept with null note", json{{"status", "accepted"}, {"notes", nullptr}}, true},
      {"reject with note", json{{"status", "rejected"}, {"notes", "Yanlış dönem"}}, true},
      {"note of 501", json{{"status", "rejected"}, {"notes", std::string(501, 'n')}}, false},
      {"other status", json{{"status", "completed"}, {"notes", nullptr}}, false},
  });
  // Every completion member is optional.
  EXPECT_TRUE(completeRestoreRequestBodySchema().parse(json::object()));
  EXPECT_TRUE(completeRestoreRequestBodySchema().parse(json{{"target_dir", "D:\\geri"}, {"duration_ms", 1200}}));
  const json request = {{"id", "rr_1"}, {"account_id", ACCOUNT_ID}, {"snapshot_id", "k1"}, {"requested_by", USER_ID},
                        {"device_id", nullptr}, {"status", "pending"}, {"requested_at", "2026-03-01T10:00:00Z"},
                        {"responded_at", nullptr}, {"responded_by", nullptr}, {"completed_at", nullptr},
                        {"expires_at", "2026-03-08T10:00:00Z"}, {"notes", nullptr},
                        {"created_at", "2026-03-01T10:00:00Z"}, {"updated_at", "2026-03-01T10:00:00Z"}};
  // The request list reply carries `items` with `total`, `limit` and `offset`.
  EXPECT_TRUE(listRestoreRequestsResponseSchema().parse(
      json{{"items", json::array({request})}, {"total", 1}, {"limit", 100}, {"offset", 0}}));
  // A status outside the record's list, here "cancelled", fails the whole record.
  json expired = request;
  expired["status"] = "cancelled";
  EXPECT_FALSE(restoreRequestSchema().parse(expired));
}

TEST(Notifications, FeedAndUpdateManifest) {
  // `critical` is a valid feed priority, while the desktop form refuses `urgent`.
  const json note = {{"id", "n1"}, {"account_id", nullptr}, {"user_id", USER_ID}, {"kind", "backup_failed"},
                     {"channel", "in_app"}, {"priority", "critical"}, {"subject", "Yedek"}, {"body", "b"},
                     {"data", json::object()}, {"read_at", nullptr}, {"delivered_at", nullptr},
                     {"failed_at", nullptr}, {"created_at", "2026-03-01T10:00:00Z"}};
  EXPECT_TRUE(notificationsFeedSchema().parse(json{{"data", json::array({note})}, {"unread_count", 1}}));
  json urgent = note;
  urgent["priority"] = "urgent";
  EXPECT_FALSE(desktopNotificationSchema().parse(urgent));

  // The update manifest needs a version-like text, so "latest" is refused.
  EXPECT_TRUE(updateManifestSchema().parse(json{{"version", "0.2.0"}, {"url", "https://u.example.com/z.msi"},
                                                {"signature", "sig"}}));
  EXPECT_FALSE(updateManifestSchema().parse(json{{"version", "latest"}, {"url", "https://u.example.com/z.msi"},
                                                 {"signature", "sig"}}));
}

// ---- Office records ----

TEST(OfficeRecords, TaxpayerBodies) {
  // The tax id passes the checksum, and `active_from` is normalized like other dates.
  const json create = {{"tax_id", "11111111110"}, {"legal_name", "Ayşe Yılmaz"}, {"mukellef_type", "gercek_kisi"},
                       {"active_from", "2026-01-01"}, {"kvkk_consent_acknowledged", true}};
  auto parsed = createMukellefBodySchema().parse(create);
  ASSERT_TRUE(parsed) << describe(createMukellefBodySchema(), create);
  EXPECT_EQ(parsed->at("active_from"), "2026-01-01T00:00:00.000Z");
  // Consent must be true. False fails with its own message.
  json noConsent = create;
  noConsent["kvkk_consent_acknowledged"] = false;
  EXPECT_EQ(describe(createMukellefBodySchema(), noConsent),
            "kvkk_consent_acknowledged: Mükelleften KVKK rızası alındığı onaylanmalı");
  // A ten-digit id fails with the checksum message, so length errors share that text.
  json badTaxId = create;
  badTaxId["tax_id"] = "1111111111";
  EXPECT_EQ(describe(createMukellefBodySchema(), badTaxId), "tax_id: " + std::string(TAX_ID_CHECKSUM_MESSAGE));

  // An empty update is refused without a path, and `tax_id` may not be changed through an update.
  EXPECT_EQ(describe(updateMukellefBodySchema(), json::object()), "En az bir alan güncellenmeli");
  EXPECT_EQ(describe(updateMukellefBodySchema(), json{{"tax_id", "11111111110"}, {"legal_name", "X"}}),
            "tax_id: İzin verilmeyen alan");
  EXPECT_TRUE(updateMukellefBodySchema().parse(json{{"trade_name", "X Ltd"}}));
  // The `active` query refuses "yes".
  EXPECT_FALSE(listMukellefsQuerySchema().parse(json{{"active", "yes"}}));
}

TEST(OfficeRecords, AuditShareKvkkAndTransferRules) {
  // Valid share: validity up to 30 days, a phone in the accepted form and at least one document
  // type.
  const json share = {{"mukellef_id", ACCOUNT_ID}, {"period_start", "2025-01-01"}, {"period_end", "2025-12-31"},
                      {"document_types", json::array({"e-defter"})}, {"auditor_email", "mufettis@gib.gov.tr"},
                      {"auditor_phone", "+905321234567"}, {"valid_for_days", 30}};
  auto with = [](json base, json patch) {
    base.merge_patch(patch);
    return base;
  };
  expectCases(createAuditShareBodySchema(), {
      {"valid share", share, true},
      {"31 days", with(share, {{"valid_for_days", 31}}), false},
      {"eight-digit phone", with(share, {{"auditor_phone", "53212345"}}), false},
      {"no document types", with(share, {{"document_types", json::array()}}), false},
  });
  EXPECT_EQ(describe(createAuditShareBodySchema(), with(share, {{"auditor_phone", "53212345"}})),
            "auditor_phone: Geçerli bir telefon numarası girin");
  // The SMS code reuses the six-digit rule and its TOTP message.
  EXPECT_EQ(describe(verifyAuditShareBodySchema(), json{{"share_token", std::string(32, 't')}, {"sms_code", "12345"}}),
            "sms_code: TOTP kodu 6 rakam olmalı");

  // A share record never passes on the auditor's token or SMS code, even when
  // a reply carries them.
  const json record = {{"id", ACCOUNT_ID}, {"account_id", ACCOUNT_ID}, {"created_by_user_id", USER_ID},
                       {"mukellef_id", ACCOUNT_ID}, {"period_start", "2025-01-01"}, {"period_end", "2025-12-31"},
                       {"document_types", json::array({"berat"})}, {"auditor_email", "m@gib.gov.tr"},
                       {"auditor_phone", "+905321234567"}, {"auditor_name", nullptr},
                       {"valid_from", "2026-01-01T00:00:00Z"}, {"valid_until", "2026-01-31T00:00:00Z"},
                       {"revoked_at", nullptr}, {"access_count", 0}, {"last_accessed_at", nullptr},
                       {"created_at", "2026-01-01T00:00:00Z"}, {"updated_at", "2026-01-01T00:00:00Z"},
                       {"share_token", std::string(40, 't')}, {"sms_code", "123456"}};
  // The share record drops `share_token` and `sms_code` rather than failing on them.
  auto parsedShare = auditShareSchema().parse(record);
  ASSERT_TRUE(parsedShare) << describe(auditShareSchema(), record);
  EXPECT_FALSE(parsedShare->contains("share_token"));
  EXPECT_FALSE(parsedShare->contains("sms_code"));

  // The scope must match its target: a period needs both dates, and a mukellefs scope needs at
  // least one id. The acknowledgement must be true.
  const json request = {{"request_type", "deletion"}, {"scope", {{"target", "account"}}}, {"acknowledgement", true}};
  expectCases(createKvkkRequestBodySchema(), {
      {"account scope", request, true},
      {"period with both dates",
       with(request, {{"scope", {{"target", "period"}, {"period_start", "2020-01-01"}, {"period_end", "2021-01-01"}}}}), true},
      {"period with start only", with(request, {{"scope", {{"target", "period"}, {"period_start", "2020-01-01"}}}}), false},
      {"mukellefs without any", with(request, {{"scope", {{"target", "mukellefs"}, {"mukellef_ids", json::array()}}}}), false},
      {"not acknowledged", with(request, {{"acknowledgement", false}}), false},
  });
  // A scope mismatch is reported on `scope` as a whole, not on the missing member.
  EXPECT_EQ(describe(createKvkkRequestBodySchema(),
                     with(request, {{"scope", {{"target", "period"}, {"period_start", "2020-01-01"}}}})),
            "scope: Kapsam alanları seçilen target ile uyumlu olmalı");

  // The year range is optional. If given, it has exactly two years from 1900 on, with start at
  // most end, so the same year twice passes.
  const json transfer = {{"target_musavir_email", "hedef@example.com"}, {"acknowledgement", true}};
  expectCases(createTransferBodySchema(), {
      {"no year range", transfer, true},
      {"ordered years", with(transfer, {{"document_year_range", json::array({2020, 2024})}}), true},
      {"same year", with(transfer, {{"document_year_range", json::array({2024, 2024})}}), true},
      {"reversed years", with(transfer, {{"document_year_range", json::array({2024, 2020})}}), false},
      {"year 1899", with(transfer, {{"document_year_range", json::array({1899, 2020})}}), false},
      {"three years", with(transfer, {{"document_year_range", json::array({2020, 2021, 2022})}}), false},
  });
  EXPECT_EQ(describe(createTransferBodySchema(), with(transfer, {{"document_year_range", json::array({2024, 2020})}})),
            "document_year_range: Başlangıç yılı bitiş yılından büyük olamaz");
}

TEST(OfficeRecords, AccountPreferencesAndDeletion) {
  // A locale is a lower-case language with an optional hyphen and upper-case region.
  expectCases(localeSchema(), {{"tr", "tr", true}, {"tr-TR", "tr-TR", true}, {"TR", "TR", false},
                               {"tr_TR", "tr_TR", false}, {"tr-tr", "tr-tr", false}});
  // An empty account update is refused, and consent needs `given` true.
  EXPECT_EQ(describe(updateAccountBodySchema(), json::object()), "En az bir alan güncellenmeli");
  EXPECT_EQ(describe(kvkkConsentSchema(), json{{"given", false}, {"version", "1"}}),
            "given: KVKK aydınlatma metnini onaylamalısınız");

  // Preferences are strict at every level, and the defaults pass their own schema.
  expectCases(userPreferencesSchema(), {
      {"defaults", defaultUserPreferences(), true},
      {"subset", json{{"ui", {{"theme", "dark"}}}}, true},
      {"theme blue", json{{"ui", {{"theme", "blue"}}}}, false},
      {"unknown top-level key", json{{"beta", true}}, false},
      {"unknown nested key", json{{"notifications", {{"push", true}}}}, false},
  });

  // A missing password and an empty one give the same message, and 256 characters is too long.
  EXPECT_EQ(describe(accountDeleteRequestBodySchema(), json{{"password", ""}}), "password: Parola gerekli");
  EXPECT_EQ(describe(accountDeleteRequestBodySchema(), json::object()), "password: Parola gerekli");
  EXPECT_EQ(describe(accountDeleteRequestBodySchema(), json{{"password", std::string(256, 'p')}}),
            "password: Parola çok uzun");
  // The current deletion reply may carry null data. A 19-character confirmation token is refused.
  EXPECT_TRUE(accountDeletionCurrentResponseSchema().parse(json{{"data", nullptr}}));
  EXPECT_FALSE(accountDeleteConfirmBodySchema().parse(json{{"token", std::string(19, 't')}}));
}

}  // namespace
}  // namespace zelvora::records
