// The dashboard's report: the PDF read back with pdftotext (poppler) holds the
// figures it was drawn from, on as many pages as they need; the runs' CSV
// quotes what must be quoted and keeps formulas out of spreadsheets.
#include <gtest/gtest.h>

#include <fstream>

#include <date/tz.h>

#include "base/child_process.h"
#include "base/testing/temp_dir.h"
#include "base/testing/utc_time.h"
#include "core/figures/dashboard_figures.h"
#include "core/figures/dashboard_report.h"

namespace zelvora::figures {
namespace {

using nlohmann::json;
using base::testing::utcTime;

// Fixed clock for every expectation; on Istanbul's clock it is 15:00, as the header text expected
// below shows.
const auto NOW = utcTime("2026-06-10T12:00:00Z");

const date::time_zone& istanbul() { return *date::locate_zone("Europe/Istanbul"); }

// Flooring to milliseconds makes %T print three decimals, giving the service's UTC shape: NOW + 2h
// becomes "2026-06-10T14:00:00.000Z".
std::string iso(std::chrono::system_clock::time_point at) {
  return date::format("%FT%T", std::chrono::floor<std::chrono::milliseconds>(at)) + "Z";
}

// The text pdftotext reads from the PDF, pages separated by form feeds.
std::string pdfText(const std::string& pdf) {
  base::testing::TempDir dir;
  const auto file = dir.path() / "report.pdf";
  std::ofstream(file, std::ios::binary) << pdf;
  std::string text;
  base::ChildSpec spec;
  spec.program = "/usr/bin/pdftotext";
  // UTF-8 output keeps Turkish letters and the dash comparable byte for byte; "-" as the output
  // file sends the text to stdout.
  spec.args = {"-enc", "UTF-8", file.string(), "-"};
  // Only stdout is collected, so diagnostics cannot leak into the text the tests search.
  const auto exit = base::runChild(spec, [&](base::OutputStream stream, std::string_view bytes) {
                                     if (stream == base::OutputStream::Stdout) text.append(bytes);
                                   });
  // Non-fatal checks: a missing tool still returns empty text, and the searches then fail with
  // this reason printed.
  EXPECT_TRUE(exit.has_value()) << "pdftotext (poppler-utils) is needed: " << (exit ? "" : exit.error().message);
  EXPECT_TRUE(exit && exit->exitCode == 0);
  return text;
}

// Job 0 is the logo job and the rest are folder jobs. Next runs are a minute apart from NOW + 2h,
// so j0's 14:00 UTC is the earliest, 17:00 in Istanbul.
json fixtureJobs(int count) {
  json jobs = json::array();
  for (int i = 0; i < count; ++i) {
    jobs.push_back({{"id", "j" + std::to_string(i)},
                    {"name", i == 0 ? "Logo Tiger — Merkez Ofis" : "Şube klasörü " + std::to_string(i)},
                    {"type", i == 0 ? "logo" : "folder"},
                    {"enabled", true},
                    {"status", "active"},
                    {"last_run_status", "success"},
                    {"next_run_at", iso(NOW + std::chrono::hours(2) + std::chrono::minutes(i))},
                    {"last_run_size_bytes", "1048576"}});
  }
  return jobs;
}

// Runs a day apart from 5 hours before NOW, even ones on j0 and odd on j1: only r0 is within 24
// hours; r0..r6 are within 7 days (r6 at 149 h, r7 at 173 h) and r3 failed, so 6 of 7; all 20 are
// within 30 days with 19 successes; 20 × 5 MiB is 100 MiB.
json fixtureRuns() {
  json runs = json::array();
  for (int i = 0; i < 20; ++i) {
    runs.push_back({{"id", "r" + std::to_string(i)},
                    {"job_id", i % 2 ? "j1" : "j0"},
                    {"status", i == 3 ? "failed" : "success"},
                    {"started_at", iso(NOW - std::chrono::hours(5 + 24 * i))},
                    {"duration_sec", 300},
                    {"bytes_uploaded", "5242880"},
                    {"error_code", i == 3 ? json("SOURCE_UNAVAILABLE") : json(nullptr)}});
  }
  return runs;
}

TEST(DashboardReport, PdfHoldsTheFigures) {
  const auto figures = dashboardFigures(
      {.jobs = fixtureJobs(3), .runs = fixtureRuns(), .user = {{"name", "Ayşe Yılmaz"}}, .now = NOW, .zone = &istanbul()});
  auto pdf = dashboardPdf(figures, {.account = "Yılmaz Mali Müşavirlik — ayse@ornek.com.tr", .now = NOW, .zone = &istanbul()});
  ASSERT_TRUE(pdf) << pdf.error().message;
  ASSERT_TRUE(pdf->starts_with("%PDF-"));
  const auto text = pdfText(*pdf);
  // Each text is checked on its own; a miss prints it with the whole extracted text.
  for (const std::string& expected : {
           std::string("Yılmaz Mali Müşavirlik"),
           std::string("10.06.2026 15:00 (Europe/Istanbul)"),
           std::string("3 aktif görev · son 24 saatte 1 başarılı yedek"),
           std::string("Aktif Görev"),
           figures["kpis"]["success7d"]["value"].get<std::string>(),  // 6 of 7: 86%
           std::string("2 saat sonra"),
           std::string("100.0 MB"),  // 20 runs of 5 MB
           std::string("30 günde 19 başarılı yedek"),
           std::string("17:00"),  // the next run, on Istanbul's clock
           std::string("Logo Tiger — Merkez Ofis"),
           std::string("Depolama Dağılımı"),
           std::string("Şube klasörü 1"),
           std::string("KDV beyannamesi"),
           std::string("✓ Logo Tiger yedeği güncel"),
       }) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n---\n" << text;
  }
  // Pins the value the list above takes from the figures, so a wrong figure cannot pass just by
  // appearing in the PDF too.
  EXPECT_EQ(figures["kpis"]["success7d"]["value"], "86%");

  // Many jobs: the grid runs onto further pages, each with its footer.
  const auto many = dashboardFigures({.jobs = fixtureJobs(60), .runs = fixtureRuns(), .now = NOW, .zone = &istanbul()});
  // Sixty jobs overflow the first page; a page-two footer and the last job's name show the later
  // pages are drawn. The context has no account.
  auto long_ = dashboardPdf(many, {.now = NOW, .zone = &istanbul()});
  ASSERT_TRUE(long_);
  const auto longText = pdfText(*long_);
  EXPECT_NE(longText.find("Sayfa 2"), std::string::npos);
  EXPECT_NE(longText.find("Şube klasörü 59"), std::string::npos);

  // Figures that are not the dashboard's: an error, not a broken file.
  EXPECT_EQ(dashboardPdf(json::object(), {}).error().code, REPORT_FAILED);
}

TEST(DashboardReport, RunsCsv) {
  const json jobs = json::array({{{"id", "j1"}, {"name", "=HYPERLINK(\"x\")"}, {"type", "logo"}},
                                 {{"id", "j2"}, {"name", "Belgeler; 2026"}, {"type", "folder"}}});
  // r2 has no bytes_uploaded, and r3 names an unlisted job and a start that does not parse, so
  // those fields come out empty while the UTC column keeps the raw text.
  const json runs = json::array({
      {{"id", "r1"}, {"job_id", "j1"}, {"status", "success"}, {"started_at", "2026-06-10T09:00:00.000Z"},
       {"duration_sec", 61}, {"bytes_uploaded", "1024"}, {"error_code", nullptr}},
      {{"id", "r2"}, {"job_id", "j2"}, {"status", "failed"}, {"started_at", "2026-06-09T21:30:00.000Z"},
       {"duration_sec", 5}, {"error_code", "SOURCE_UNAVAILABLE"}},
      {{"id", "r3"}, {"job_id", "gone"}, {"status", "warning"}, {"started_at", "not a time"}},
  });
  const auto csv = runsCsv(jobs, runs, &istanbul());
  // The formula-like name gets "'" and, holding quotes, is quoted with inner quotes doubled; the
  // ";" name is quoted; in Istanbul 09:00Z is 12:00 and 21:30Z on the 9th is 00:30 on the 10th;
  // lines end with CRLF.
  EXPECT_EQ(csv,
            "\xEF\xBB\xBF"
            "Çalışma;Görev kimliği;Görev;Tür;Durum;Başlangıç (UTC);Başlangıç (yerel);Süre (sn);Yüklenen (bayt);Hata kodu\r\n"
            "r1;j1;\"'=HYPERLINK(\"\"x\"\")\";logo;success;2026-06-10T09:00:00.000Z;10.06.2026 12:00;61;1024;\r\n"
            "r2;j2;\"Belgeler; 2026\";folder;failed;2026-06-09T21:30:00.000Z;10.06.2026 00:30;5;;SOURCE_UNAVAILABLE\r\n"
            "r3;gone;;;warning;not a time;;;;\r\n");
}

}  // namespace
}  // namespace zelvora::figures
