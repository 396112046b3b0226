/*
 * Builds the offsite copy figure from the account's status. It returns null unless `configured` is
 * true. Otherwise it picks one state in priority order: syncing, then never when there is no last
 * object, then failed when `last.ok` is not true, then ok. Two helper lambdas read text and count
 * fields from `last`, turning missing or mistyped fields into null or 0.
 */
#include "core/figures/offsite_figure.h"

#include <fmt/format.h>

#include "core/figures/job_labels.h"

namespace zelvora::figures {

using nlohmann::json;

nlohmann::json offsiteFigure(const json& status) {
  if (!status.is_object() || !status.value("configured", false)) return nullptr;
  const bool syncing = status.value("syncing", false);
  // `last` becomes null when missing or not an object; the "never" branch below relies on that.
  const json last = status.contains("last") && status["last"].is_object() ? status["last"] : json(nullptr);
  // Absent, non-string or empty fields give null, so the page never receives an empty string.
  const auto text = [&](const char* name) -> json {
    if (!last.is_object() || !last.contains(name) || !last[name].is_string() || last[name].get<std::string>().empty()) {
      return nullptr;
    }
    return last[name];
  };
  const auto count = [&](const char* name) -> std::uint64_t {
    if (!last.is_object() || !last.contains(name) || !last[name].is_number_integer()) return 0;
    return last[name].is_number_unsigned() || last[name].get<std::int64_t>() >= 0 ? last[name].get<std::uint64_t>() : 0;
  };
  const json lastSuccessAt = text("lastSuccessAt");
  // Without `lastSuccessAt` the size is "—", even when `lastSuccessBytes` is present.
  const std::string size = lastSuccessAt.is_null() ? std::string(NO_VALUE) : formatBytes(count("lastSuccessBytes"));
  const int failures = last.is_object() && last.contains("failuresInRow") && last["failuresInRow"].is_number_integer()
                           ? last["failuresInRow"].get<int>()
                           : 0;

  std::string state;
  std::string tone;
  std::string line;
  json code = nullptr;
  // Syncing is checked first, so a copy in progress shows "syncing" even when the last recorded
  // copy failed.
  if (syncing) {
    state = "syncing";
    tone = "info";
    line = "Offsite kopya alınıyor…";
  } else if (!last.is_object()) {
    state = "never";
    tone = "pending";
    line = "Offsite kopya henüz alınmadı";
  } else if (!last.value("ok", false)) {
    state = "failed";
    tone = "warn";
    code = text("errorCode");
    // Only a run of two or more failures names the count; 0 or 1 gives the plain failure text.
    line = failures > 1 ? fmt::format("Offsite kopya {} kez üst üste başarısız", failures)
                        : std::string("Offsite kopya başarısız");
  } else {
    state = "ok";
    tone = "ok";
    line = fmt::format("Offsite kopya güncel · {} gönderildi", formatBytes(count("bytes")));
  }
  return {{"state", state},       {"tone", tone},         {"line", line},
          {"at", text("at")},     {"lastSuccessAt", lastSuccessAt}, {"size", size},
          {"code", code},         {"failures", failures}};
}

}  // namespace zelvora::figures
