// The dashboard as documents an accountant can hand to a client or an
// auditor: a PDF report of the dashboard's figures (dashboardFigures), drawn
// with cairo's PDF surface and Pango (the window's own text stack, so Turkish
// text is shaped and embedded with its fonts), and a CSV of the runs the
// figures were computed from.
//
// Thread safety: pure functions over their arguments; call from any thread
// (cairo and Pango objects are created and dropped within one call).
#pragma once

#include <chrono>
#include <string>

#include <nlohmann/json.hpp>

#include "base/error.h"

namespace date {
class time_zone;
}

namespace zelvora::figures {

inline constexpr const char* REPORT_FAILED = "REPORT_FAILED";

struct ReportContext {
  std::string account{};  // who the report is about: the office's name and the user's e-mail
  std::chrono::system_clock::time_point now{};
  const date::time_zone* zone = nullptr;  // the local clock of the report's times; null: UTC
};

// The PDF's bytes (A4 pages) of a dashboardFigures() result; REPORT_FAILED
// when cairo cannot draw it.
base::Result<std::string> dashboardPdf(const nlohmann::json& figures, const ReportContext& context);

// One line per run in the given order under a header line: run, job id, job
// name (empty for a job not in `jobs`), type, status, start (UTC as the
// service wrote it, and local), duration in seconds, uploaded bytes, error
// code. UTF-8 with a byte-order mark and ";" between fields, as spreadsheet
// programs set to Turkish read it; a field with ";", a quote or a line break
// is quoted, and a text that a spreadsheet would take for a formula is
// prefixed with "'".
std::string runsCsv(const nlohmann::json& jobs, const nlohmann::json& runs, const date::time_zone* zone);

}  // namespace zelvora::figures
