/*
 * Fills a fresh database with one demo accountant account and a year of believable history.
 * seedDemo creates the account first. Then, inside one transaction, it writes the jobs from
 * demoJobs with one run per scheduled day, twelve snapshots, seven restore requests, four
 * notifications and a storage back end on the loopback S3 server. Run times, sizes, statuses and
 * snapshot ids all come from one generator with a fixed seed, so the same `now` gives the same
 * values; the generated password and the newId ids do not draw on it.
 */
#include "service/seed/demo.h"

#include <array>
#include <random>

#include "service/api/notifications.h"
#include "service/api/restore_requests.h"
#include "service/api/storage_backends.h"
#include "service/auth/accounts.h"
#include "service/auth/totp.h"
#include "service/common/codec.h"
#include "service/common/ids.h"
#include "service/storage/database.h"

namespace zelvora::service {
namespace {

using std::chrono::days;
using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;

// One job's stored row plus the hints the run generator needs. Run times are built from localHour,
// localMinute and weekdaysOnly, not parsed from the six-field cron (seconds first), so a change to
// cron must be mirrored here: "0 30 21 * * *" goes with 21, 30, false.
struct DemoJob {
  const char* name;
  const char* type;
  const char* description;
  nlohmann::json sources;
  const char* cron;
  int localHour;  // of the cron, Europe/Istanbul (UTC+3 all year)
  int localMinute;
  bool weekdaysOnly;
  nlohmann::json tags;
  nlohmann::json retention;
  bool paused;
  std::uint64_t sizeBytes;  // processed by a run a year ago; grows by about a third over the year
};

// A null description is stored as SQL NULL. Two entries matter to the run loop: the job of type
// "mikro" has its last-day run forced to failed, and the paused job's runs stop 90 days back.
std::array<DemoJob, 6> demoJobs() {
  return {{
      {"Logo Tiger — Merkez Ofis", "logo", "Logo Tiger 3 veritabanı ve uygulama klasörü",
       nlohmann::json::array({{{"kind", "logo_tiger"}, {"installPath", "C:\\Logo\\Tiger3"}, {"database", "ENT_LOGO"}}}),
       "0 0 22 * * 1-5", 22, 0, true, {"logo", "muhasebe"},
       {{"keepLatest", 14}, {"keepDaily", 30}, {"keepWeekly", 12}}, false, 3'400'000'000ULL},
      {"Mikro Run — Şube", "mikro", nullptr,
       nlohmann::json::array({{{"kind", "mikro_run"}, {"installPath", "C:\\Mikro"}, {"database", "MikroDB_1234567890"}}}),
       "0 0 23 * * *", 23, 0, false, {"mikro", "muhasebe"}, {{"keepLatest", 14}, {"keepDaily", 30}}, false,
       1'200'000'000ULL},
      {"Eta:V8 Bordro", "eta", "Genel muhasebe ve bordro modülleri",
       nlohmann::json::array({{{"kind", "eta_v8"}, {"installPath", "C:\\ETA-SQL"}, {"database", "ETA2026FIRMA"}}}),
       "0 30 21 * * *", 21, 30, false, {"eta"}, {{"keepLatest", 7}, {"keepDaily", 14}}, false, 650'000'000ULL},
      {"Belgeler klasörü", "folder", "Müşteri belgeleri ve beyannameler",
       nlohmann::json::array({{{"kind", "folder"}, {"path", "C:\\Users\\Muhasebe\\Belgeler"}}}), "0 0 19 * * *", 19, 0,
       false, {"belgeler"}, {{"keepLatest", 14}, {"keepDaily", 30}, {"keepWeekly", 12}}, false,
       9'800'000'000ULL},
      {"Müşteri veritabanı", "database", nullptr,
       nlohmann::json::array({{{"kind", "mssql"}, {"host", "localhost"}, {"port", 1433}, {"database", "MUSTERI"}}}),
       "0 0 2 * * *", 2, 0, false, nlohmann::json::array(),
       {{"keepLatest", 14}, {"keepDaily", 30}, {"keepWeekly", 12}, {"keepMonthly", 6}}, false, 5'600'000'000ULL},
      {"Netsis 3 — Arşiv", "netsis", "Eski dönem arşivi; şimdilik duraklatıldı",
       nlohmann::json::array({{{"kind", "netsis_3"}, {"installPath", "C:\\Netsis"}, {"database", "NETSIS_ARSIV"}}}),
       "0 0 20 * * *", 20, 0, false, {"netsis", "arsiv"}, {{"keepLatest", 4}}, true, 2'100'000'000ULL},
  }};
}

// Days before today of the first day of the office's nine-day holiday (no
// runs at all).
constexpr int HOLIDAY_FIRST_DAY_BACK = 200;

// Uses randomBelow, not the seeded generator, so each seed gets a different password: 19
// characters shaped "xxxx-xxxx-xxxx-xxxx", drawn from 55 symbols.
std::string generatedPassword() {
  // Four groups of four from an alphabet without look-alike characters.
  static constexpr std::string_view ALPHABET = "abcdefghjkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  std::string out;
  for (int i = 0; i < 16; ++i) {
    if (i > 0 && i % 4 == 0) out.push_back('-');
    out.push_back(ALPHABET[randomBelow(static_cast<std::uint32_t>(ALPHABET.size()))]);
  }
  return out;
}

// The letter k followed by 32 lowercase hex digits. It is drawn from the seeded generator, so it
// repeats with the seed, and every id drawn shifts all later draws.
std::string kopiaSnapshotId(std::mt19937& rng) {
  static constexpr std::string_view HEX = "0123456789abcdef";
  std::string id = "k";
  for (int i = 0; i < 32; ++i) id.push_back(HEX[rng() % 16]);
  return id;
}

}  // namespace

// Returns the new account's credentials, or the account creation's error text, in which case
// nothing else is written. The account is created before the transaction, so the rows inside it
// can refer to its ids.
std::expected<DemoCredentials, std::string> seedDemo(Database& db, const DemoOptions& options, TimePoint now) {
  DemoCredentials creds;
  creds.email = options.email;
  creds.password = options.password.value_or(generatedPassword());
  NewAccount account;
  account.email = options.email;
  account.password = creds.password;
  account.name = "Ayşe Yılmaz";
  account.displayName = "Yılmaz Mali Müşavirlik";
  account.accountType = "accountant";
  account.totp = options.totp;
  auto created = createAccount(db, account, now);
  if (!created) return std::unexpected(created.error());
  creds.accountId = created->accountId;
  creds.storageEndpoint = "http://127.0.0.1:" + std::to_string(options.s3.port);
  creds.totpSecret = created->totpSecret;
  // There is a secret only when the account was created with TOTP, and only then a provisioning
  // URI.
  if (creds.totpSecret) creds.otpauthUri = otpauthUri(*creds.totpSecret, creds.email);

  // Draws happen in a fixed order: jobs and their days first, then snapshots. Adding a job, a day
  // or a draw anywhere changes every value after it.
  std::mt19937 rng(20260101);  // the same demo data every time
  // Start of now's day. Runs are counted back in whole calendar days from here, not in 24-hour
  // steps from now. Jobs and the storage back end date from 400 days back, before the first run at
  // 365.
  const auto today = std::chrono::floor<days>(now);
  std::vector<std::string> snapshotIds;

  db.transaction([&](Connection& conn) {
    const auto& accountId = created->accountId;
    const auto& userId = created->userId;
    const auto created_at = isoTime(now - days(400));
    for (const auto& job : demoJobs()) {
      const std::string jobId = newId(JOB_ID, now);
      conn.run(
          "INSERT INTO backup_jobs(id, account_id, user_id, name, type, description, sources, schedule, retention, "
          "bandwidth, encryption, exclude_patterns, hooks, tags, enabled, status, metadata, created_at, updated_at) "
          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '{}', ?, ?)",
          jobId, accountId, userId, job.name, job.type,
          job.description ? std::optional<std::string>(job.description) : std::nullopt, job.sources.dump(),
          nlohmann::json{{"cron", job.cron}, {"timezone", "Europe/Istanbul"}, {"missedPolicy", "run_on_startup"}}
              .dump(),
          job.retention.dump(), nlohmann::json{{"officeMbps", 20}, {"afterHoursMbps", 0}}.dump(),
          nlohmann::json{{"algo", "aes256-gcm"}, {"kdf", "argon2id-master"}}.dump(),
          nlohmann::json::array({"*.tmp", "*.log"}).dump(), "{}", job.tags.dump(), !job.paused,
          job.paused ? "paused" : "active", created_at, created_at);

      // One run per scheduled day over the last year (a paused job stopped
      // three months ago), with the office closed for a nine-day holiday and
      // the computer off on a few other days. Mostly successes, some
      // warnings and failures, now and then a run cancelled by hand; the
      // branch's last run failed (the critical notification below says so).
      int total = 0;
      int successes = 0;
      std::string lastAt, lastStatus, lastSize;
      double lastDuration = 0;
      // Runs cover the days from 365 back to 1 back, so today is never included.
      const int firstDay = 365;
      const int lastDay = job.paused ? 90 : 1;
      const bool lastRunFails = std::string_view(job.type) == "mikro";
      for (int back = firstDay; back >= lastDay; --back) {
        const auto day = today - days(back);
        // The weekday of the UTC calendar day. It is used to skip Saturdays and Sundays for the
        // weekday-only job, whose cron says "1-5".
        const auto weekday = std::chrono::weekday(std::chrono::sys_days(day));
        if (job.weekdaysOnly && (weekday == std::chrono::Saturday || weekday == std::chrono::Sunday)) continue;
        // Skips days 200 back to 192 back inclusive: the nine holiday days.
        if (back >= HOLIDAY_FIRST_DAY_BACK - 8 && back <= HOLIDAY_FIRST_DAY_BACK) continue;
        // About 3 in 100 of the remaining days get no run at all.
        if (rng() % 100 < 3) continue;
        // Subtracting three hours turns local time into UTC: a 22:00 job starts at 19:00 UTC. The
        // 2:00 job gets hours(-1), which is 23:00 UTC on the previous day. Up to 19 seconds of
        // jitter is added.
        const auto started = std::chrono::sys_days(day) + hours(job.localHour - 3) + minutes(job.localMinute) +
                             seconds(rng() % 20);
        const unsigned roll = rng() % 100;
        // Rolls 0–87 succeed, 88–93 warn, 94–97 fail and 98–99 are cancelled, which is 88, 6, 4
        // and 2 percent.
        const char* status = roll < 88 ? "success" : roll < 94 ? "warning" : roll < 98 ? "failed" : "cancelled";
        // The forced failure applies only when a run actually falls on the last day. If that day
        // was skipped, the latest run keeps its rolled status.
        if (back == lastDay && lastRunFails) status = "failed";
        const bool cancelled = std::string_view(status) == "cancelled";
        // Cancelled runs last 20–119 seconds; the others last 60–899 seconds.
        const auto duration = cancelled ? 20 + static_cast<int>(rng() % 100) : 60 + static_cast<int>(rng() % 840);
        // Size grows linearly by a third over the year. For 3,400,000,000 bytes, grown is
        // 3,400,000,000 at 365 back and 3,400,000,000 + 1,133,333,333 × 364 / 365 = 4,530,228,310
        // at 1 back. Dividing by 3 before multiplying keeps the product far inside 64 bits.
        const std::uint64_t grown =
            job.sizeBytes + job.sizeBytes / 3 * static_cast<std::uint64_t>(firstDay - back) / 365;
        const std::uint64_t size = grown - grown / 50 + rng() % (grown / 25);  // ±2 %
        // A cancelled run reports a fifth of its size as processed, and that figure becomes the
        // job's last size too.
        const auto processed = std::to_string(cancelled ? size / 5 : size);
        // Uploaded is 1% up to just under 3.5% of size.
        const auto uploaded = std::to_string(size / 100 + rng() % (size / 40));  // what changed since the last run
        const bool failed = std::string_view(status) == "failed";
        // The heartbeat is set five seconds before completion. Failed runs get an error code and a
        // message, cancelled runs get a message only, and warning runs count two warnings.
        conn.run(
            "INSERT INTO backup_job_runs(id, job_id, account_id, triggered_by, status, started_at, completed_at, "
            "last_heartbeat_at, duration_sec, bytes_processed, bytes_uploaded, file_count, error_count, "
            "warning_count, error_code, error_message, metadata, created_at) "
            "VALUES (?, ?, ?, 'schedule', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '{}', ?)",
            newId(RUN_ID, started), jobId, accountId, status, isoTime(started),
            isoTime(started + seconds(duration)), isoTime(started + seconds(duration - 5)),
            static_cast<double>(duration), processed, uploaded, static_cast<std::int64_t>(1200 + rng() % 8000),
            failed ? 1 : 0, std::string_view(status) == "warning" ? 2 : 0,
            failed ? std::optional<std::string>("SOURCE_UNAVAILABLE") : std::nullopt,
            failed      ? std::optional<std::string>("Kaynak klasöre erişilemedi")
            : cancelled ? std::optional<std::string>("Kullanıcı tarafından iptal edildi")
                        : std::nullopt,
            isoTime(started));
        ++total;
        if (std::string_view(status) == "success") ++successes;
        lastAt = isoTime(started);
        lastStatus = status;
        lastDuration = duration;
        lastSize = processed;
      }
      // The totals and last-run values gathered in the loop, so the job row's summary agrees with
      // the runs just written.
      conn.run(
          "UPDATE backup_jobs SET run_count_total = ?, run_count_success = ?, last_run_at = ?, last_run_status = ?, "
          "last_run_duration_sec = ?, last_run_size_bytes = ? WHERE id = ?",
          total, successes, lastAt, lastStatus, lastDuration, lastSize, jobId);
    }

    // Snapshots of the last twelve weeks of documents.
    for (int i = 0; i < 12; ++i) {
      // One snapshot per week, newest first: i = 0 completes at now − 1 day, i = 11 at now − 78
      // days.
      const auto completed = now - days(7 * i + 1);
      // The original size runs from 1,500,000,000 up to 2,199,999,999 bytes. The compressed size
      // is a third of it and the deduplicated size a ninth.
      const auto original = 1'500'000'000ULL + rng() % 700'000'000ULL;
      const std::string kopiaId = kopiaSnapshotId(rng);
      snapshotIds.push_back(kopiaId);
      // Even i use the documents folder and odd i the other folder. The document year is 2026 for
      // i 0–4, 2025 for 5–9 and 2024 for 10–11. The two oldest snapshots are expired, and the two
      // newest are retention-locked until a year from now.
      conn.run(
          "INSERT INTO snapshots(id, account_id, source_path, source_host, document_year, document_type, "
          "kopia_repo_id, kopia_snapshot_id, manifest_hash, size_original, size_compressed, size_deduplicated, "
          "file_count, provider_path, status, started_at, completed_at, retention_locked, retention_until, metadata, "
          "created_at) VALUES (?, ?, ?, 'MUHASEBE-PC', ?, ?, 'repo-demo', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, NULL, ?)",
          newId(SNAPSHOT_ID, completed), accountId,
          i % 2 == 0 ? "C:\\Users\\Muhasebe\\Belgeler" : "C:\\Logo\\Tiger3", static_cast<std::int64_t>(2026 - i / 5),
          i % 2 == 0 ? "beyanname" : "muhasebe", kopiaId, sha256Hex(kopiaId), std::to_string(original),
          std::to_string(original / 3), std::to_string(original / 9), static_cast<std::int64_t>(3000 + rng() % 5000),
          "demo/" + kopiaId, i < 10 ? "active" : "expired", isoTime(completed - minutes(12)), isoTime(completed),
          i < 2, i < 2 ? std::optional(isoTime(now + days(365))) : std::nullopt, isoTime(completed));
    }

    // Restore requests in every state.
    struct DemoRequest {
      const char* status;
      int hoursAgo;
      const char* notes;
    };
    // Notes go in with the insert only for pending requests. Answered requests get theirs through
    // the update below.
    const DemoRequest requests[] = {
        {"pending", 2, "Mart 2026 beyannameleri lazım"},
        {"pending", 20, nullptr},
        {"pending", 70, "Denetim için Ocak verileri"},
        {"accepted", 30, "Onaylandı, bu akşam yüklenecek"},
        {"rejected", 96, "Yanlış dönem seçilmiş, lütfen yeniden isteyin"},
        {"completed", 200, "Geri yüklendi"},
        {"expired", 400, nullptr},
    };
    int index = 0;
    for (const auto& r : requests) {
      const auto at = now - hours(r.hoursAgo);
      const std::string status = r.status;
      // Braced initialisers run left to right, so index is already incremented when index % 2 is
      // read. The first request uses snapshot 0 and gets "ios-1"; the second uses snapshot 1 and
      // gets no fourth field, and so on alternately. The user id is a freshly made one. The
      // expired request ends an hour before now; the others end seven days after they were made.
      NewRestoreRequest request{accountId,
                                snapshotIds[static_cast<std::size_t>(index++) % snapshotIds.size()],
                                newId(USER_ID, at),
                                index % 2 ? std::optional<std::string>("ios-" + std::to_string(index)) : std::nullopt,
                                status == "pending" ? (r.notes ? std::optional<std::string>(r.notes) : std::nullopt)
                                                    : std::nullopt,
                                at,
                                status == "expired" ? now - hours(1) : at + days(7)};
      const std::string id = insertRestoreRequest(conn, request);
      // Answered states are set straight after the insert: the answer is dated one hour after the
      // request and given by the seeded user. A completed request also gets its completion an hour
      // later and a 95-second duration.
      if (status == "accepted" || status == "rejected" || status == "completed") {
        conn.run("UPDATE restore_requests SET status = ?, notes = ?, responded_at = ?, responded_by = ?, "
                 "updated_at = ? WHERE id = ?",
                 status, r.notes ? std::optional<std::string>(r.notes) : std::nullopt, isoTime(at + hours(1)), userId,
                 isoTime(at + hours(1)), id);
      }
      if (status == "completed") {
        conn.run("UPDATE restore_requests SET completed_at = ?, duration_ms = 95000 WHERE id = ?",
                 isoTime(at + hours(2)), id);
      }
    }
    // Called after all the inserts, with the same now that the end times were computed from.
    expireRestoreRequests(conn, now);

    // Only the welcome notification names the user and carries a second time, one day after it was
    // made. The critical one names the job whose last run the loop above forces to failed.
    const NewNotification notifications[] = {
        {accountId, std::nullopt, "backup_failed", "in_app", "critical", "Yedekleme başarısız",
         "\"Mikro Run — Şube\" görevinin son çalıştırması başarısız oldu. Kaynak klasöre erişilemedi.",
         {{"job_name", "Mikro Run — Şube"}}, now - hours(3), std::nullopt},
        {accountId, std::nullopt, "storage_quota", "in_app", "warn", "Depolama alanı %80 dolu",
         "Hesabınızın depolama alanının %80'i kullanılıyor.", nlohmann::json::object(), now - days(1), std::nullopt},
        {accountId, std::nullopt, "restore_request", "in_app", "info", "Yeni geri yükleme isteği",
         "Mobil uygulamadan yeni bir geri yükleme isteği geldi.", nlohmann::json::object(), now - hours(2),
         std::nullopt},
        {accountId, userId, "welcome", "in_app", "info", "Zelvora'ya hoş geldiniz",
         "Yedekleme görevlerinizi Görevler sayfasından yönetebilirsiniz.", nlohmann::json::object(), now - days(30),
         now - days(29)},
    };
    for (const auto& n : notifications) insertNotification(conn, n);

    // The hosted back end the account keeps its data on: the loopback S3
    // server of the development setup, path-style as such servers want.
    const auto& s3 = options.s3;
    NewStorageBackend backend;
    backend.providerType = "s3_compat";
    backend.displayName = "Yerel S3 sunucusu (127.0.0.1:" + std::to_string(s3.port) + ")";
    backend.config = {{"endpoint", creds.storageEndpoint},
                      {"region", s3.region},
                      {"bucket", s3.bucket},
                      {"force_path_style", true}};
    backend.credentials = {{"access_key_id", s3.accessKey}, {"secret_access_key", s3.secretKey}};
    backend.kvkkJurisdiction = "TR";
    backend.createdAt = now - days(400);
    // The credentials are sealed on insert with the database's credentials seal.
    creds.storageBackendId = insertStorageBackend(conn, db.credentialsSeal(), backend);
    // Assigned with the same 400-day-old time as the back end's creation.
    assignStorageBackend(conn, creds.storageBackendId, accountId, true, now - days(400));
  });
  return creds;
}

}  // namespace zelvora::service
