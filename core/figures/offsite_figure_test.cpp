/*
 * Checks `offsiteFigure` against a table of statuses, each with its expected state, tone and line,
 * or nullptr when no figure should come back. It then raises `failuresInRow` on the failed record.
 * This checks the counted line, the error code, and that the last good copy's time and size
 * survive the failures.
 */
#include "core/figures/offsite_figure.h"

#include <gtest/gtest.h>

namespace zelvora::figures {
namespace {

using nlohmann::json;

TEST(OffsiteFigure, SaysWhereTheCopyStandsAndNeverHidesAFailure) {
  // Both records carry 1536 bytes as the last good copy, which formats as "1.5 KB" (1536 / 1024).
  const json ok{{"at", "2026-12-17T03:10:00.000Z"}, {"ok", true}, {"bytes", 1536}, {"lastSuccessAt", "2026-12-17T03:10:00.000Z"},
                {"lastSuccessBytes", 1536}, {"failuresInRow", 0}};
  json failed = {{"at", "2026-12-18T03:10:00.000Z"}, {"ok", false}, {"bytes", 0}, {"errorCode", "OFFSITE_AUTH_FAILED"},
                 {"lastSuccessAt", "2026-12-17T03:10:00.000Z"}, {"lastSuccessBytes", 1536}, {"failuresInRow", 1}};
  struct Case {
    const char* name;
    json status;
    const char* state;  // nullptr: no line at all
    const char* tone;
    const char* line;
  };
  const Case cases[] = {
      {"no target", {{"configured", false}, {"syncing", true}, {"last", ok}}, nullptr, nullptr, nullptr},
      {"never copied", {{"configured", true}, {"syncing", false}, {"last", nullptr}}, "never", "pending", "Offsite kopya henüz alınmadı"},
      {"copying", {{"configured", true}, {"syncing", true}, {"last", failed}}, "syncing", "info", "Offsite kopya alınıyor…"},
      {"copied", {{"configured", true}, {"syncing", false}, {"last", ok}}, "ok", "ok", "Offsite kopya güncel · 1.5 KB gönderildi"},
      {"failed once", {{"configured", true}, {"syncing", false}, {"last", failed}}, "failed", "warn", "Offsite kopya başarısız"},
  };
  for (const auto& c : cases) {
    const auto figure = offsiteFigure(c.status);
    if (c.state == nullptr) {
      EXPECT_TRUE(figure.is_null()) << c.name;
      continue;
    }
    EXPECT_EQ(figure["state"], c.state) << c.name;
    EXPECT_EQ(figure["tone"], c.tone) << c.name;
    EXPECT_EQ(figure["line"], c.line) << c.name;
  }
  // Each Case already holds its own copy of `failed`, so changing it now affects only the call
  // below.
  failed["failuresInRow"] = 3;
  const auto third = offsiteFigure({{"configured", true}, {"syncing", false}, {"last", failed}});
  // Three failures is more than one, so the line names the count.
  EXPECT_EQ(third["line"], "Offsite kopya 3 kez üst üste başarısız");
  EXPECT_EQ(third["code"], "OFFSITE_AUTH_FAILED");
  // The last good copy outlives the failures.
  EXPECT_EQ(third["lastSuccessAt"], "2026-12-17T03:10:00.000Z");
  EXPECT_EQ(third["size"], "1.5 KB");
  EXPECT_EQ(third["at"], "2026-12-18T03:10:00.000Z");
}

}  // namespace
}  // namespace zelvora::figures
