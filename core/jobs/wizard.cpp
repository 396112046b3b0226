#include "core/jobs/wizard.h"

#include <array>
#include <string>

#include "base/text.h"
#include "records/backup_jobs.h"
#include "records/presets.h"

namespace zelvora::jobs {

using nlohmann::json;

namespace {

// The wizard's own table per type: card text, default name, recommended cron
// ("" for none: the cron is left as it is).
struct TypeRow {
  std::string_view type;
  std::string_view description;
  std::string_view defaultName;
  std::string_view recommendedCron;
};

constexpr std::array<TypeRow, 11> TYPE_ROWS{{
    {"folder", "Belge, fotoğraf, proje klasörü", "Klasör Yedek", "0 0 19 * * *"},
    {"logo", "Logo Tiger3, Tiger Plus, GO Plus, GO Wings", "Logo Yedek", "0 0 22 * * *"},
    {"mikro", "Mikro Run, Fly, Jump (MSSQL)", "Mikro Yedek", "0 0 22 * * *"},
    {"eta", "Eta Genel Muhasebe, Bordro", "Eta:V8 Yedek", "0 30 21 * * *"},
    {"netsis", "Netsis 3 Standart, Enterprise", "Netsis Yedek", "0 0 22 * * *"},
    {"database", "PostgreSQL, MySQL, MSSQL, SQLite", "Veritabanı Yedek", "0 0 2 * * *"},
    {"imap", "Gmail, Yandex, kurumsal mail", "Mail Yedek", "0 0 */6 * * *"},
    {"pst", "Outlook .pst dosyaları", "PST Arşiv", "0 0 8 * * 1"},
    {"system", "Documents, Desktop, AppData", "Sistem Klasörleri", "0 0 19 * * *"},
    {"vm", "Hyper-V / VMware export (yakında)", "Klasör Yedek", ""},
    {"disk_image", "Sektör bazında disk image (yakında)", "Klasör Yedek", ""},
}};

struct Hint {
  std::string_view id, icon, type, name;
};

constexpr std::array<Hint, 8> INDUSTRY_HINTS{{
    {"wp_woo", "🛒", "folder", "WordPress / WooCommerce Yedek"},
    {"eticaret_panel", "🏪", "folder", "E-Ticaret Panel Dışa Aktarımı"},
    {"belgelerim", "📁", "folder", "Belgelerim Yedek"},
    {"outlook_pst", "📧", "pst", "Outlook PST Arşivi"},
    {"hukuk_uyap", "⚖️", "folder", "UYAP + Sözleşme Klasörü"},
    {"hukuk_tebligat", "📨", "folder", "e-Tebligat Arşivi"},
    {"dis_hekimi", "🦷", "database", "Diş Klinik Yazılım Yedeği"},
    {"dicom", "🩻", "folder", "DICOM Görüntü Klasörü"},
}};

// The preset each accounting product's form starts from ("logo_go" and
// "mikro_fly" are never chosen by the wizard).
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> PRODUCT_PRESETS{{
    {"logo", "logo_tiger"}, {"mikro", "mikro_run"}, {"eta", "eta_v8"}, {"netsis", "netsis_3"}}};

constexpr std::array<std::pair<std::string_view, std::string_view>, 4> QUICK_CHOICES{{
    {"0 0 * * * *", "Saat başı"},
    {"0 0 */4 * * *", "Her 4 saat"},
    {"0 0 22 * * *", "Her gün 22:00"},
    {"0 0 22 * * 1", "Haftada bir (Pzt 22:00)"},
}};

constexpr std::array<std::pair<std::string_view, std::string_view>, 4> DATABASE_ENGINES{{
    {"postgres", "PostgreSQL"}, {"mysql", "MySQL / MariaDB"}, {"mssql", "MSSQL"}, {"sqlite", "SQLite"}}};

// Pre-filled in the IMAP form: the server of the most used public mail service.
constexpr std::string_view IMAP_HOST = "imap.gmail.com";

const TypeRow* typeRow(std::string_view type) {
  for (const auto& row : TYPE_ROWS) {
    if (row.type == type) return &row;
  }
  return nullptr;
}

const records::BackupJobTypeCard* card(std::string_view type) {
  for (const auto& c : records::BACKUP_JOB_TYPE_CARDS) {
    if (c.type == type) return &c;
  }
  return nullptr;
}

std::string_view presetKeyOf(std::string_view type) {
  for (const auto& [product, key] : PRODUCT_PRESETS) {
    if (product == type) return key;
  }
  return {};
}

std::string text(const json& object, const char* name) {
  const auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool blank(std::string_view s) { return base::trim(s).empty(); }

// A number field: an emptied one (or anything not a number) counts as 0.
json number(const json& object, const char* name, json fallback = 0) {
  const auto it = object.find(name);
  return it != object.end() && it->is_number() ? *it : fallback;
}

base::Error refusal(const char* code, std::string message) {
  return base::Error::local(code, std::move(message));
}

// The checks and fields both bodies share.
base::Result<json> commonBody(const json& form) {
  const auto type = text(form, "type");
  if (type.empty()) return base::fail(refusal(JOB_TYPE_MISSING, "Görev türü seçilmedi"));
  const auto name = text(form, "name");
  if (blank(name)) return base::fail(refusal(JOB_NAME_MISSING, "Görev adı zorunlu"));
  const auto sources = form.find("sources");
  if (sources == form.end() || !sources->is_array() || sources->empty()) {
    return base::fail(refusal(JOB_SOURCES_MISSING, "En az bir kaynak ekleyin"));
  }

  json schedule = {{"cron", text(form, "cron")},
                   {"timezone", text(form, "timezone").empty() ? std::string(records::DEFAULT_TIMEZONE)
                                                                : text(form, "timezone")}};
  const auto from = text(form, "windowFrom");
  const auto to = text(form, "windowTo");
  if (!from.empty() && !to.empty()) schedule["window"] = {{"from", from}, {"to", to}};
  schedule["missedPolicy"] = text(form, "missedPolicy").empty() ? "run_on_startup" : text(form, "missedPolicy");

  json body = {{"name", name}, {"type", type}};
  if (const auto description = text(form, "description"); !description.empty()) body["description"] = description;
  body["sources"] = *sources;
  body["schedule"] = std::move(schedule);
  body["bandwidth"] = {{"officeMbps", number(form, "bandwidthOffice")},
                       {"afterHoursMbps", number(form, "bandwidthAfter")}};
  return body;
}

}  // namespace

json initialForm() {
  return {{"name", ""},
          {"description", ""},
          {"type", nullptr},
          {"sources", json::array()},
          {"cron", "0 0 22 * * *"},
          {"timezone", records::DEFAULT_TIMEZONE},
          {"windowFrom", ""},
          {"windowTo", ""},
          {"bandwidthOffice", 0},
          {"bandwidthAfter", 0},
          {"missedPolicy", "run_on_startup"},
          {"retentionKeepLatest", 14},
          {"retentionKeepDaily", 30},
          {"excludePatterns", ""}};
}

json wizardCatalogue() {
  json types = json::array();
  for (const auto& c : records::BACKUP_JOB_TYPE_CARDS) {
    const auto* row = typeRow(c.type);
    types.push_back({{"type", c.type},
                     {"icon", c.icon},
                     {"label", c.label},
                     {"popular", c.popular},
                     {"soon", c.soon},
                     {"description", row ? row->description : ""},
                     {"defaultName", row ? row->defaultName : ""},
                     {"recommendedCron", row && !row->recommendedCron.empty() ? json(row->recommendedCron) : json(nullptr)}});
  }
  json hints = json::array();
  for (const auto& h : INDUSTRY_HINTS) {
    hints.push_back({{"id", h.id}, {"icon", h.icon}, {"type", h.type}, {"name", h.name}});
  }
  json products = json::object();
  for (const auto& [product, key] : PRODUCT_PRESETS) {
    const auto* preset = records::findErpPreset(key);
    if (preset == nullptr) continue;
    products[std::string(product)] = {{"presetKey", key},
                                      {"productName", preset->productName},
                                      {"shortDescription", preset->shortDescription},
                                      {"databaseNotes", preset->databaseNotes},
                                      {"defaultInstallPath", preset->defaultInstallPath}};
  }
  json quick = json::array();
  for (const auto& [cron, label] : QUICK_CHOICES) quick.push_back({{"cron", cron}, {"label", label}});
  json engines = json::array();
  for (const auto& [kind, label] : DATABASE_ENGINES) engines.push_back({{"kind", kind}, {"label", label}});
  return {{"types", std::move(types)},     {"hints", std::move(hints)},
          {"products", std::move(products)}, {"quickChoices", std::move(quick)},
          {"databaseEngines", std::move(engines)}, {"imapHost", IMAP_HOST},
          {"initialForm", initialForm()}};
}

base::Result<json> chooseType(const json& form, std::string_view type, std::string_view hintId) {
  std::string_view proposedName;
  if (!hintId.empty()) {
    const Hint* found = nullptr;
    for (const auto& h : INDUSTRY_HINTS) {
      if (h.id == hintId) found = &h;
    }
    if (found == nullptr) return base::fail(refusal(JOB_HINT_UNKNOWN, "unknown industry hint"));
    type = found->type;
    proposedName = found->name;
  }
  const auto* c = card(type);
  const auto* row = typeRow(type);
  if (c == nullptr || row == nullptr) return base::fail(refusal(JOB_TYPE_UNKNOWN, "unknown job type"));
  if (c->soon) return base::fail(refusal(JOB_TYPE_SOON, "this job type is not available yet"));

  auto name = text(form, "name");
  if (name.empty()) name = proposedName.empty() ? std::string(row->defaultName) : std::string(proposedName);
  auto cron = text(form, "cron");
  if (!row->recommendedCron.empty()) cron = row->recommendedCron;
  return json{{"type", type}, {"name", name}, {"cron", cron}};
}

base::Result<json> sourceFor(std::string_view type, const json& fields) {
  const auto incomplete = [] { return base::fail(refusal(JOB_SOURCE_INCOMPLETE, "a required field is empty")); };
  if (type == "folder" || type == "system" || type == "pst") {
    const auto path = text(fields, "path");
    if (path.empty()) return incomplete();
    return json{{"kind", "folder"}, {"path", path}};
  }
  if (const auto key = presetKeyOf(type); !key.empty()) {
    const auto installPath = text(fields, "installPath");
    const auto database = text(fields, "database");
    if (installPath.empty() || database.empty()) return incomplete();
    return json{{"kind", key}, {"installPath", installPath}, {"database", database}};
  }
  if (type == "database") {
    auto engine = text(fields, "engine");
    if (engine.empty()) engine = "postgres";
    bool known = false;
    for (const auto& [kind, label] : DATABASE_ENGINES) known = known || kind == engine;
    if (!known) return base::fail(refusal(JOB_SOURCE_INCOMPLETE, "unknown database engine"));
    const auto database = text(fields, "database");
    if (database.empty()) return incomplete();
    return json{{"kind", engine}, {"host", text(fields, "host")}, {"database", database}};
  }
  if (type == "imap") {
    const auto host = text(fields, "host");
    const auto email = text(fields, "email");
    if (host.empty() || email.empty()) return incomplete();
    return json{{"kind", "imap"}, {"host", host}, {"username", email}, {"port", 993}, {"ssl", true}};
  }
  if (card(type) != nullptr) return base::fail(refusal(JOB_TYPE_SOON, "this job type is not available yet"));
  return base::fail(refusal(JOB_TYPE_UNKNOWN, "unknown job type"));
}

base::Result<json> buildBody(const json& form) {
  auto body = commonBody(form);
  if (!body) return body;
  (*body)["retention"] = {{"keepLatest", number(form, "retentionKeepLatest", 14)},
                          {"keepDaily", number(form, "retentionKeepDaily", 30)}};
  json patterns = json::array();
  const auto exclude = text(form, "excludePatterns");
  for (std::size_t start = 0; start <= exclude.size();) {
    const auto comma = std::min(exclude.find(',', start), exclude.size());
    const auto part = base::trim(std::string_view(exclude).substr(start, comma - start));
    if (!part.empty()) patterns.push_back(std::string(part));
    start = comma + 1;
  }
  if (!patterns.empty()) (*body)["excludePatterns"] = std::move(patterns);
  (*body)["enabled"] = true;
  (*body)["status"] = "active";
  return body;
}

base::Result<json> buildUpdateBody(const json& form) { return commonBody(form); }

json formFromJob(const json& job) {
  auto form = initialForm();
  form["name"] = text(job, "name");
  form["description"] = text(job, "description");
  form["type"] = job.contains("type") && job["type"].is_string() ? job["type"] : json(nullptr);
  if (job.contains("sources") && job["sources"].is_array()) form["sources"] = job["sources"];
  const auto schedule = job.value("schedule", json::object());
  if (schedule.is_object()) {
    if (auto cron = text(schedule, "cron"); !cron.empty()) form["cron"] = cron;
    if (auto zone = text(schedule, "timezone"); !zone.empty()) form["timezone"] = zone;
    if (auto policy = text(schedule, "missedPolicy"); !policy.empty()) form["missedPolicy"] = policy;
    const auto window = schedule.value("window", json(nullptr));
    if (window.is_object()) {
      form["windowFrom"] = text(window, "from");
      form["windowTo"] = text(window, "to");
    }
  }
  const auto bandwidth = job.value("bandwidth", json(nullptr));
  if (bandwidth.is_object()) {
    form["bandwidthOffice"] = number(bandwidth, "officeMbps");
    form["bandwidthAfter"] = number(bandwidth, "afterHoursMbps");
  }
  const auto retention = job.value("retention", json(nullptr));
  if (retention.is_object()) {
    form["retentionKeepLatest"] = number(retention, "keepLatest", 14);
    form["retentionKeepDaily"] = number(retention, "keepDaily", 30);
  }
  return form;
}

}  // namespace zelvora::jobs
