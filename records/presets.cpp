/*
 * Holds the job wizard catalogue as constant arrays, and turns it into the JSON the clients
 * receive. The preset structs hold views into string literals and spans over the file-local path
 * arrays below, so those arrays must outlive every preset; as namespace-scope constants, they do.
 * backupJobsPresetsJson walks the card, product and generic arrays in order. It keys product
 * presets by id and generic presets by type. The two lookups scan their array in order and return
 * a pointer into it, or null when nothing matches.
 */
#include "records/presets.h"

namespace zelvora::records {

using nlohmann::json;

namespace {

using Paths = std::string_view;

// Each pair of arrays feeds one product preset through spans. A declared size must not be smaller
// than its list, and a larger size would add empty strings that are sent to clients too.
constexpr std::array<Paths, 3> LOGO_TIGER_ALT = {"C:\\Logo\\TigerPlus", "D:\\Logo\\Tiger3", "C:\\Tiger"};
constexpr std::array<Paths, 5> LOGO_TIGER_EXCLUDE = {"*.log", "temp/", "*.tmp", "logo_temp/", "cache/"};
constexpr std::array<Paths, 3> LOGO_GO_ALT = {"C:\\Logo\\GO3", "C:\\Logo\\GOWings", "D:\\GO"};
constexpr std::array<Paths, 3> LOGO_GO_EXCLUDE = {"*.log", "temp/", "*.tmp"};
constexpr std::array<Paths, 2> MIKRO_RUN_ALT = {"C:\\Program Files\\Mikro", "D:\\Mikro"};
constexpr std::array<Paths, 4> MIKRO_RUN_EXCLUDE = {"*.log", "Temp/", "Cache/", "*.bak"};
constexpr std::array<Paths, 1> MIKRO_FLY_ALT = {"C:\\inetpub\\Mikro\\Fly"};
constexpr std::array<Paths, 4> MIKRO_FLY_EXCLUDE = {"*.log", "logs/", "Temp/", "Cache/"};
constexpr std::array<Paths, 3> ETA_ALT = {"C:\\ETA-V8", "D:\\ETA", "C:\\Program Files\\ETA"};
constexpr std::array<Paths, 3> ETA_EXCLUDE = {"*.log", "_temp/", "*.bak"};
constexpr std::array<Paths, 2> NETSIS_ALT = {"C:\\Logo\\Netsis", "D:\\Netsis"};
constexpr std::array<Paths, 4> NETSIS_EXCLUDE = {"*.log", "Temp/", "Cache/", "*.bak"};

// These are exclude hints for the generic types. Database and pst have none and pass an empty
// span, which leaves the member out of the JSON.
constexpr std::array<Paths, 5> FOLDER_HINT = {"*.tmp", "node_modules/", ".git/", "Thumbs.db", ".DS_Store"};
constexpr std::array<Paths, 3> IMAP_HINT = {"Spam", "Trash", "Junk"};
constexpr std::array<Paths, 2> SYSTEM_HINT = {"AppData/Local/Temp/", "*.tmp"};

// The views are copied into a JSON array of strings in their given order; an empty span gives [].
json textList(std::span<const std::string_view> items) {
  json out = json::array();
  for (auto item : items) out.push_back(item);
  return out;
}

// Only counts that are set are written, and a set 0 is still written. For example, the folder
// preset {14, none, 30, 12, none, none} becomes {keepLatest: 14, keepDaily: 30, keepWeekly: 12}.
json retentionJson(const RetentionPreset& r) {
  json out = json::object();
  if (r.keepLatest) out["keepLatest"] = *r.keepLatest;
  if (r.keepHourly) out["keepHourly"] = *r.keepHourly;
  if (r.keepDaily) out["keepDaily"] = *r.keepDaily;
  if (r.keepWeekly) out["keepWeekly"] = *r.keepWeekly;
  if (r.keepMonthly) out["keepMonthly"] = *r.keepMonthly;
  if (r.keepAnnual) out["keepAnnual"] = *r.keepAnnual;
  return out;
}

}  // namespace

// Initialisers follow BackupJobTypeCard: type, icon, label, popular, soon. Folder, logo and mikro
// are the only popular cards, and vm and disk_image the only ones marked soon.
const std::array<BackupJobTypeCard, 11> BACKUP_JOB_TYPE_CARDS = {{
    {"folder", "📁", "Klasör", true, false},
    {"logo", "L", "Logo Tiger / GO", true, false},
    {"mikro", "M", "Mikro Yazılım", true, false},
    {"eta", "E", "Eta:V8 SQL", false, false},
    {"netsis", "N", "Netsis 3", false, false},
    {"database", "🗄", "Veritabanı", false, false},
    {"imap", "✉", "Mail (IMAP)", false, false},
    {"pst", "📧", "PST Arşiv", false, false},
    {"system", "⚙", "Sistem Klasörleri", false, false},
    {"vm", "🖥", "VM (Hyper-V/VMware)", false, true},
    {"disk_image", "💽", "Disk Image", false, true},
}};

// Fields follow ErpPreset order, and vendor matches one of the card types. The cron texts have six
// fields, the first being seconds, as the labels bear out: "0 30 21 * * *" is 21:30. Ids must stay
// unique: findErpPreset returns the first match, while the id-keyed JSON keeps the last one.
const std::array<ErpPreset, 6> ERP_PRESETS = {{
    {"logo_tiger", "logo", "Logo Tiger 3 / Tiger Plus",
     "Logo Tiger 3 ve Tiger Plus için hazır yedek görev. Veritabanı dosyalarını ve uygulama klasörünü tutarlı "
     "şekilde yedekler.",
     "C:\\Logo\\Tiger3", LOGO_TIGER_ALT, "mssql", 1433, "native_backup",
     "localhost\\SQLEXPRESS veya localhost\\TIGERSQL",
     "Logo Tiger MSSQL veritabanlarını ENT_LOGO veya GO_LOGO adıyla oluşturur. Dump alırken Application-aware "
     "quiesce: VSS snapshot tetiklenir.",
     "0 0 22 * * 1-5", "Hafta içi her gün 22:00",
     "Ofis kapandıktan sonra, beyanname dönemi öncesi yedek hazır olur. Hafta sonu manuel kontrol önerilir.",
     LOGO_TIGER_EXCLUDE, "/tr/yedek-tur/logo-tiger"},
    {"logo_go", "logo", "Logo GO Plus / GO Wings",
     "Logo GO Plus / GO Wings için hazır yedek görev. KOBİ ve mali müşavir için tutarlı veritabanı yedeği.",
     "C:\\Logo\\GOPlus", LOGO_GO_ALT, "mssql", 1433, "native_backup", "localhost\\SQLEXPRESS",
     "Logo GO MSSQL Express ile gelir. Veritabanı adı genellikle GO_<Firma>. Backup için sysadmin yetkili "
     "kullanıcı gerekli.",
     "0 0 22 * * *", "Her gün 22:00", "KOBİ kullanımı yoğunluğa göre günlük yedek yeterli.", LOGO_GO_EXCLUDE,
     "/tr/yedek-tur/logo-go"},
    {"mikro_run", "mikro", "Mikro Run / Fly / Jump",
     "Mikro Run, Fly, Jump muhasebe yazılımları için hazır yedek görev. Cari, stok, fatura veritabanlarını "
     "birlikte yedekler.",
     "C:\\Mikro", MIKRO_RUN_ALT, "mssql", 1433, "native_backup", "localhost\\MIKROSQL veya localhost\\SQLEXPRESS",
     "Mikro yazılımları MSSQL kullanır, DB adı MikroDB_<TaxId>. Yedek alırken muhasebe servisleri durdurulmalı "
     "veya VSS quiesce.",
     "0 0 23 * * *", "Her gün 23:00", "Logo ile çakışmayacak şekilde ayrı saat (sıralı yedek).",
     MIKRO_RUN_EXCLUDE, "/tr/yedek-tur/mikro"},
    {"mikro_fly", "mikro", "Mikro Fly Web", "Mikro Fly web ERP için hazır yedek görev.", "C:\\Mikro\\Fly",
     MIKRO_FLY_ALT, "mssql", 1433, "native_backup", "localhost\\MIKROSQL",
     "Mikro Fly Web IIS üzerinde çalışır. Web config + DB birlikte yedeklenir.", "0 0 23 * * *", "Her gün 23:00",
     "Web kullanım gece düşük; tutarlı yedek için gece tercih edilir.", MIKRO_FLY_EXCLUDE,
     "/tr/yedek-tur/mikro-fly"},
    {"eta_v8", "eta", "Eta:V8 SQL",
     "Eta:V8 SQL muhasebe yazılımı için hazır yedek görev. Genel Muhasebe + Bordro + İK modüllerini birlikte "
     "yedekler.",
     "C:\\ETA-SQL", ETA_ALT, "mssql", 1433, "native_backup", "localhost\\SQLEXPRESS veya localhost\\ETASQL",
     "Eta:V8 SQL MSSQL kullanır. Veritabanı adı ETA<Yıl><Firma>. Eta servisleri kapatılarak yedek alınmalı veya "
     "MSSQL backup komutu.",
     "0 30 21 * * *", "Her gün 21:30",
     "Eta yedek süresi diğer ERP'lere göre kısa (~10 dk). 21:30 başlatma Logo ve Mikro'dan önce tamamlanmasını "
     "sağlar.",
     ETA_EXCLUDE, "/tr/yedek-tur/eta-v8"},
    {"netsis_3", "netsis", "Netsis 3 Standart / Enterprise",
     "Netsis 3 (Standart ve Enterprise) için hazır yedek görev. Üretim, Stok, Muhasebe modüllerini birlikte "
     "yedekler.",
     "C:\\Netsis", NETSIS_ALT, "mssql", 1433, "native_backup", "localhost\\NETSIS veya localhost\\SQLEXPRESS",
     "Netsis 3 (Logo bünyesinde) MSSQL kullanır. Veritabanı adı NETSIS_<Firma>. Üretim modülü kullanılıyorsa "
     "muhasebe modülünden ayrı yedek önerilir.",
     "0 0 20 * * *", "Her gün 20:00", "Üretim ofislerinde mesai 18:00'da biter; 2 saat sonra güvenli.",
     NETSIS_EXCLUDE, "/tr/yedek-tur/netsis"},
}};

// Retention initialisers follow RetentionPreset order: latest, hourly, daily, weekly, monthly,
// annual. The imap entry {7, none, 14, 8, 12, none} therefore keeps 7 latest, 14 daily, 8 weekly
// and 12 monthly. An empty {} hint gives an empty span.
const std::array<GenericPreset, 5> GENERIC_PRESETS = {{
    {"folder", "Klasör",
     "Belge, fotoğraf, proje gibi klasörleri yedekler. Birden fazla klasör eklenebilir.",
     {14, std::nullopt, 30, 12, std::nullopt, std::nullopt}, "0 0 19 * * *", "Her gün 19:00", FOLDER_HINT,
     "/tr/yedek-tur/klasor"},
    {"database", "Veritabanı", "PostgreSQL, MySQL, MariaDB, MSSQL veya SQLite veritabanlarını dump alır.",
     {14, std::nullopt, 30, 12, 6, std::nullopt}, "0 0 2 * * *", "Her gün 02:00", {}, "/tr/yedek-tur/veritabani"},
    {"imap", "Mail (IMAP)", "Gmail, Yandex, kurumsal mail kutularını IMAP üzerinden indirip arşivler.",
     {7, std::nullopt, 14, 8, 12, std::nullopt}, "0 0 */6 * * *", "Her 6 saatte bir", IMAP_HINT,
     "/tr/yedek-tur/mail-imap"},
    {"pst", "PST Arşiv",
     "Outlook PST dosyalarını yedekler. Outlook kapalıyken çalışır (kullanılan dosya kilidi).",
     {4, std::nullopt, std::nullopt, 12, 12, std::nullopt}, "0 0 8 * * 1", "Her pazartesi 08:00", {},
     "/tr/yedek-tur/pst"},
    {"system", "Sistem Klasörleri", "Documents, Desktop, AppData gibi kullanıcı klasörlerini birlikte yedekler.",
     {14, std::nullopt, 30, std::nullopt, std::nullopt, std::nullopt}, "0 0 19 * * *", "Her gün 19:00", SYSTEM_HINT,
     "/tr/yedek-tur/sistem"},
}};

// The pointer points into the static array and stays valid for the whole program; an unknown id
// gives null.
const ErpPreset* findErpPreset(std::string_view id) {
  for (const auto& preset : ERP_PRESETS) {
    if (preset.id == id) return &preset;
  }
  return nullptr;
}

// The match is on type, not id. A card type such as "logo" has only product presets, so it gives
// null here.
const GenericPreset* findGenericPreset(std::string_view type) {
  for (const auto& preset : GENERIC_PRESETS) {
    if (preset.type == type) return &preset;
  }
  return nullptr;
}

json backupJobsPresetsJson() {
  json types = json::array();
  for (const auto& card : BACKUP_JOB_TYPE_CARDS) {
    // Card fields are sent under the same names, with popular and soon as JSON booleans.
    types.push_back({{"type", card.type},
                     {"icon", card.icon},
                     {"label", card.label},
                     {"popular", card.popular},
                     {"soon", card.soon}});
  }
  json erp = json::object();
  for (const auto& p : ERP_PRESETS) {
    // The flat struct fields are regrouped into nested database and recommendedSchedule objects,
    // and both spans become string arrays.
    erp[std::string(p.id)] = {
        {"id", p.id},
        {"vendor", p.vendor},
        {"productName", p.productName},
        {"shortDescription", p.shortDescription},
        {"defaultInstallPath", p.defaultInstallPath},
        {"altInstallPaths", textList(p.altInstallPaths)},
        {"database", {{"engine", p.databaseEngine}, {"defaultPort", p.defaultPort},
                      {"dumpStrategy", p.dumpStrategy}, {"instanceHint", p.instanceHint},
                      {"notes", p.databaseNotes}}},
        {"recommendedSchedule", {{"cron", p.recommendedCron}, {"label", p.recommendedCronLabel},
                                 {"rationale", p.scheduleRationale}}},
        {"excludePatterns", textList(p.excludePatterns)},
        {"helpPath", p.helpPath},
    };
  }
  json generic = json::object();
  for (const auto& p : GENERIC_PRESETS) {
    // Unlike product presets, the cron and its label sit at the top level here rather than under
    // recommendedSchedule.
    json entry = {
        {"type", p.type},
        {"label", p.label},
        {"shortDescription", p.shortDescription},
        {"defaultRetention", retentionJson(p.defaultRetention)},
        {"recommendedCron", p.recommendedCron},
        {"recommendedCronLabel", p.recommendedCronLabel},
        {"helpPath", p.helpPath},
    };
    // The hint member is left out, rather than sent as [], when the span is empty.
    if (!p.excludePatternsHint.empty()) entry["excludePatternsHint"] = textList(p.excludePatternsHint);
    generic[std::string(p.type)] = std::move(entry);
  }
  return {{"types", std::move(types)}, {"erp", std::move(erp)}, {"generic", std::move(generic)}};
}

}  // namespace zelvora::records
