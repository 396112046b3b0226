// The job views' calls against the real development service, over its demo
// account (six jobs with a year of runs): the list and its filters, a
// detail with a full activity grid, runs page by page, the wizard's body
// created and refused, and the buttons of the detail.
#include "base/testing/skip_by_hand.h"

#include <gtest/gtest.h>

#include <date/tz.h>

#include "core/api/api.h"
#include "core/api/testing/service_process.h"
#include "core/jobs/job_commands.h"
#include "core/jobs/wizard.h"

namespace zelvora::jobs {
namespace {

using nlohmann::json;

constexpr const char* EMAIL = "demo-jobs@example.com";
constexpr const char* PASSWORD = "Demo-Jobs-Parola-1";

class JobCommands : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!api::testing::ServiceProcess::program()) return;
    service_ = new api::testing::ServiceProcess();
    if (!service_->running()) return;
    if (!service_->cli({"seed-demo", "--email", EMAIL, "--password", PASSWORD})) return;
    api::setApiBaseUrl(service_->baseUrl());
    auto session = api::login({.email = EMAIL, .password = base::SecretBytes::fromText(PASSWORD)});
    api::setApiBaseUrl(std::nullopt);
    if (session) token_ = new base::SecretBytes(std::move(session->accessToken));
  }
  static void TearDownTestSuite() {
    delete token_;
    token_ = nullptr;
    delete service_;
    service_ = nullptr;
  }
  void SetUp() override {
    if (service_ == nullptr) ZELVORA_SKIP_BY_HAND() << "zelvora-service is not built";
    ASSERT_TRUE(service_->running()) << service_->startupOutput();
    ASSERT_NE(token_, nullptr) << "the demo account did not sign in";
    api::setApiBaseUrl(service_->baseUrl());
  }
  void TearDown() override { api::setApiBaseUrl(std::nullopt); }

  static std::string idOf(const std::string& name) {
    auto list = listJobs(token_, {{"search", name}});
    if (!list || (*list)["rows"].empty()) return {};
    return (*list)["rows"][0]["id"].get<std::string>();
  }

  static inline api::testing::ServiceProcess* service_ = nullptr;
  static inline base::SecretBytes* token_ = nullptr;
};

json logoForm(const std::string& name) {
  auto form = initialForm();
  auto choice = chooseType(form, "logo");
  form.update(*choice);
  form["name"] = name;
  form["sources"] = json::array({*sourceFor("logo", {{"installPath", "C:\\Logo\\Tiger3"}, {"database", "LOGO_PROD"}})});
  return form;
}

TEST_F(JobCommands, ListWithSummaryAndFilters) {
  auto all = listJobs(token_, json::object());
  ASSERT_TRUE(all) << all.error().message;
  EXPECT_GE((*all)["rows"].size(), 6u);
  const auto& summary = (*all)["summary"];
  EXPECT_GE(summary["active"].get<int>(), 5);  // the Netsis archive is paused
  EXPECT_NE(summary["success"]["text"], "—");
  EXPECT_GT(summary["success"]["percent"].get<int>(), 70);
  EXPECT_TRUE(summary["nextRun"].is_object());
  EXPECT_NE(summary["totalSize"], "0 B");

  auto logos = listJobs(token_, {{"type", "logo"}, {"search", ""}, {"status", ""}});
  ASSERT_TRUE(logos);
  for (const auto& row : (*logos)["rows"]) EXPECT_EQ(row["type"], "logo");
  auto paused = listJobs(token_, {{"status", "paused"}});
  ASSERT_TRUE(paused);
  ASSERT_EQ((*paused)["rows"].size(), 1u);
  EXPECT_EQ((*paused)["rows"][0]["status"]["tone"], "grey");
}

TEST_F(JobCommands, DetailOfAJobWithAYearOfRuns) {
  const auto id = idOf("Belgeler");
  ASSERT_FALSE(id.empty());
  auto detail = jobDetail(token_, id, std::chrono::system_clock::now(), *date::locate_zone("Europe/Istanbul"));
  ASSERT_TRUE(detail) << detail.error().message;
  const auto& heatmap = (*detail)["heatmap"];
  ASSERT_EQ(heatmap["cells"].size(), 365u);
  // Daily runs for a year, less a holiday and a few days off: the grid is
  // filled from the whole year, not from the first page of runs.
  const int marked = heatmap["successDays"].get<int>() + heatmap["warnDays"].get<int>() + heatmap["failDays"].get<int>();
  EXPECT_GT(marked, 300);
  EXPECT_EQ((*detail)["history"]["entries"].size(), 20u);
  EXPECT_EQ((*detail)["history"]["fetched"], RUNS_PAGE);
  EXPECT_TRUE((*detail)["history"]["more"].get<bool>());
  EXPECT_NE((*detail)["figures"]["successRate"], nullptr);

  // "Show all" reads on from where the first page ended.
  auto next = jobRuns(token_, id, RUNS_PAGE);
  ASSERT_TRUE(next);
  EXPECT_EQ((*next)["entries"].size(), static_cast<std::size_t>(RUNS_PAGE));
  EXPECT_GT((*next)["total"].get<int>(), 300);
  EXPECT_NE((*next)["entries"][0]["id"], (*detail)["history"]["entries"][0]["id"]);

  auto missing = jobDetail(token_, "job_does_not_exist", std::chrono::system_clock::now(), displayZone(""));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, "BACKUP_JOB_NOT_FOUND");
  EXPECT_EQ(missing.error().kind, base::ErrorKind::Service);
}

TEST_F(JobCommands, CreateEditAndTheDetailButtons) {
  auto created = createJob(token_, logoForm("Logo — Yeni Ofis"));
  ASSERT_TRUE(created) << created.error().message;
  const auto id = (*created)["id"].get<std::string>();
  EXPECT_EQ((*created)["sources"][0]["kind"], "logo_tiger");
  EXPECT_EQ((*created)["schedule"]["cron"], "0 0 22 * * *");
  EXPECT_EQ(idOf("Yeni Ofis"), id);

  // Run now and dry run make runs that nobody has carried out yet.
  for (const bool dry : {false, true}) {
    auto run = runJob(token_, id, dry);
    ASSERT_TRUE(run) << run.error().message;
    EXPECT_EQ((*run)["triggered_by"], dry ? "dry_run" : "manual");
    EXPECT_NE((*run)["status"], "success");
  }

  auto paused = pauseJob(token_, id);
  ASSERT_TRUE(paused);
  EXPECT_EQ((*paused)["status"], "paused");

  // Editing a paused job keeps it paused.
  auto form = editForm(token_, id);
  ASSERT_TRUE(form);
  (*form)["cron"] = "0 0 * * * *";
  auto updated = updateJob(token_, id, *form);
  ASSERT_TRUE(updated) << updated.error().message;
  EXPECT_EQ((*updated)["schedule"]["cron"], "0 0 * * * *");
  EXPECT_EQ((*updated)["status"], "paused");

  auto resumed = resumeJob(token_, id);
  ASSERT_TRUE(resumed);
  EXPECT_EQ((*resumed)["status"], "active");

  ASSERT_TRUE(deleteJob(token_, id));
  EXPECT_TRUE(idOf("Yeni Ofis").empty());
  EXPECT_EQ(pauseJob(token_, id).error().code, "BACKUP_JOB_NOT_FOUND");
}

TEST_F(JobCommands, RefusalsCarryTheirOwnText) {
  // The wizard's check: nothing is sent.
  auto unnamed = logoForm("");
  EXPECT_EQ(createJob(token_, unnamed).error().message, "Görev adı zorunlu");

  // The record's rule: the validator's text, kind Local, nothing sent.
  auto early = logoForm("Logo — Erken");
  early["windowFrom"] = "6:00";
  early["windowTo"] = "08:00";
  auto refused = createJob(token_, early);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "VALIDATION_ERROR");
  EXPECT_EQ(refused.error().kind, base::ErrorKind::Local);
  EXPECT_NE(refused.error().message.find("schedule.window.from"), std::string::npos) << refused.error().message;
  EXPECT_TRUE(idOf("Erken").empty());

  // The service's refusal: its code and its Turkish message.
  auto absent = updateJob(token_, "job_does_not_exist", logoForm("X"));
  ASSERT_FALSE(absent);
  EXPECT_EQ(absent.error().code, "BACKUP_JOB_NOT_FOUND");
  EXPECT_EQ(absent.error().message, "Yedekleme görevi bulunamadı.");

  // Without a session the service refuses every read.
  EXPECT_EQ(listJobs(nullptr, json::object()).error().kind, base::ErrorKind::Service);
}

}  // namespace
}  // namespace zelvora::jobs
