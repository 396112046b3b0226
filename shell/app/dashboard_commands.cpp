// The dashboard's commands: its figures, and its report saved as a PDF with a
// CSV of the runs beside it. Both read the account's first 100 jobs and latest
// 200 runs with the session's token (which never leaves the core); a list the
// service does not give after a second try counts as empty, so the view
// shows its empty texts instead of an error.
#include <cctype>
#include <filesystem>

#include "base/atomic_file.h"
#include "base/path_within.h"
#include "core/api/backup_jobs.h"
#include "core/figures/dashboard_figures.h"
#include "core/figures/dashboard_report.h"
#include "core/jobs/job_commands.h"
#include "core/session/auth_state.h"
#include "shell/app/command_args.h"
#include "shell/app/registrars.h"

namespace zelvora::shell {

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// The records of a {data, total} list; the call is made once more after a
// failure, then an empty list stands in.
template <typename Call>
json listOrEmpty(Call call) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto reply = call();
    if (reply && reply->is_object() && reply->contains("data") && (*reply)["data"].is_array()) {
      return std::move((*reply)["data"]);
    }
  }
  return json::array();
}

figures::DashboardInputs readInputs(const session::AuthState& auth, const base::SecretBytes* token,
                                    const base::Clock& clock, const json& args) {
  figures::DashboardInputs in;
  in.jobs = listOrEmpty([&] { return api::listBackupJobs(token, {.limit = figures::DASHBOARD_JOBS}); });
  in.runs = listOrEmpty([&] { return api::listAccountBackupJobRuns(token, {.limit = figures::DASHBOARD_RUNS}); });
  in.user = auth.user().value_or(json(nullptr));
  in.now = clock.now();
  in.zone = &jobs::displayZone(textArg(args, "timeZone"));
  return in;
}

// The office's name and the user's e-mail, for the report's first lines.
std::string accountLine(const session::AuthState& auth) {
  const auto user = auth.user().value_or(json::object());
  const auto account = auth.account().value_or(json(nullptr));
  std::string office = account.is_object() ? account.value("display_name", std::string()) : std::string();
  const std::string email = user.is_object() ? user.value("email", std::string()) : std::string();
  if (office.empty()) office = user.is_object() ? user.value("name", std::string()) : std::string();
  if (office.empty()) return email;
  return email.empty() ? office : office + " — " + email;
}

bool endsWithPdf(const std::string& name) {
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  for (auto& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".pdf";
}

// `path` itself, or with " (2)", " (3)" … before its extension: the first
// name that is free.
fs::path freeName(const fs::path& path) {
  std::error_code ec;
  if (!fs::exists(path, ec)) return path;
  for (int n = 2; n < 1000; ++n) {
    auto candidate = path.parent_path() / (path.stem().string() + " (" + std::to_string(n) + ")" + path.extension().string());
    if (!fs::exists(candidate, ec)) return candidate;
  }
  return path;
}

// Where the report may go: an absolute .pdf path whose folder exists inside
// the window's file-system scope, outside the program's own data folder.
base::Result<fs::path> reportTarget(const Router& router, const ScopeDirs& dirs, const std::string& wanted) {
  if (wanted.empty() || !fs::path(wanted).is_absolute() || !endsWithPdf(wanted)) {
    return base::fail(base::Error::local(INVALID_ARGUMENT, "the report needs an absolute path ending in .pdf"));
  }
  const PermissionSet* permissions = router.permissions();
  if (permissions == nullptr) return base::fail(base::Error::local(UNAVAILABLE, "the permission set is not loaded yet"));
  auto canonical = canonicalPath(wanted);
  if (!canonical) return base::fail(std::move(canonical.error()));
  std::error_code ec;
  const bool inAppData = base::isWithin(*canonical, dirs.appData);
  if (inAppData || !permissions->pathInScope(*canonical) || !fs::is_directory(canonical->parent_path(), ec) ||
      fs::is_directory(*canonical, ec)) {
    return base::fail(base::Error::local(PERMISSION_DENIED, "the report can be saved only in the documents, desktop or downloads folder"));
  }
  return *canonical;
}

}  // namespace

void registerDashboardCommands(Router& router, AppContext& context) {
  auto auth = context.auth;
  auto clock = context.clock;

  router.add("dashboard_figures", [auth, clock, &context](const json& args) -> CommandResult {
    const auto token = auth->accessToken();
    if (!token || token->empty()) return fail("NOT_SIGNED_IN", "sign in to see the dashboard");
    auto in = readInputs(*auth, token.get(), *clock, args);
    // The offsite copy's line: a failed copy is a warning here, never silent.
    const auto offsite = offsiteStatus(context);
    in.offsite = {{"configured", !offsite["target"].is_null()}, {"syncing", offsite["syncing"]}, {"last", offsite["last"]}};
    return figures::dashboardFigures(in);
  });

  router.add("dashboard_report", [auth, clock, &router, dirs = context.plugins.dirs](const json& args) -> CommandResult {
    const auto token = auth->accessToken();
    if (!token || token->empty()) return fail("NOT_SIGNED_IN", "sign in to save the dashboard's report");
    auto target = reportTarget(router, dirs, textArg(args, "path"));
    if (!target) return std::unexpected(std::move(target.error()));

    const auto in = readInputs(*auth, token.get(), *clock, args);
    auto pdf = figures::dashboardPdf(figures::dashboardFigures(in),
                                     {.account = accountLine(*auth), .now = in.now, .zone = in.zone});
    if (!pdf) return std::unexpected(std::move(pdf.error()));
    // The CSV never replaces a file the save dialog did not ask about.
    if (args.value("keepExisting", false)) *target = freeName(*target);
    const auto csvPath = freeName(fs::path(*target).replace_extension(".csv"));
    // A report is a document of the user's, readable as the folder allows.
    constexpr auto DOCUMENT = base::OWNER_ONLY | fs::perms::group_read | fs::perms::others_read;
    if (auto written = base::writeFileAtomically(csvPath, figures::runsCsv(in.jobs, in.runs, in.zone), DOCUMENT); !written) {
      return std::unexpected(std::move(written.error()));
    }
    if (auto written = base::writeFileAtomically(*target, *pdf, DOCUMENT); !written) {
      std::error_code ec;
      fs::remove(csvPath, ec);
      return std::unexpected(std::move(written.error()));
    }
    return json{{"pdf", target->string()}, {"csv", csvPath.string()}};
  });
}

}  // namespace zelvora::shell
