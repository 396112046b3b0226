// The wizard's rules: what a card or a hint sets, the sources its forms make,
// and the body built from a filled form, checked by the record it is sent as.
#include <gtest/gtest.h>

#include "core/jobs/wizard.h"
#include "records/backup_jobs.h"

namespace zelvora::jobs {
namespace {

using nlohmann::json;

json filled(json changes) {
  auto form = initialForm();
  form.update({{"type", "folder"}, {"name", "Belgeler"}, {"sources", json::array({{{"kind", "folder"}, {"path", "C:\\Belgeler"}}})}});
  form.update(changes);
  return form;
}

TEST(Wizard, ChoosingCardsAndHints) {
  // A fresh form: the card names the job and sets its schedule; a later card
  // changes the schedule and keeps the name.
  auto first = chooseType(initialForm(), "folder");
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, (json{{"type", "folder"}, {"name", "Klasör Yedek"}, {"cron", "0 0 19 * * *"}}));
  auto second = chooseType(*first, "eta");
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, (json{{"type", "eta"}, {"name", "Klasör Yedek"}, {"cron", "0 30 21 * * *"}}));

  // A hint picks its type and proposes its own name; the schedule is the type's.
  auto hint = chooseType(initialForm(), "", "outlook_pst");
  ASSERT_TRUE(hint);
  EXPECT_EQ(*hint, (json{{"type", "pst"}, {"name", "Outlook PST Arşivi"}, {"cron", "0 0 8 * * 1"}}));

  const std::vector<std::tuple<std::string, std::string, const char*>> refused = {
      {"vm", "", JOB_TYPE_SOON},
      {"disk_image", "", JOB_TYPE_SOON},
      {"ftp", "", JOB_TYPE_UNKNOWN},
      {"", "no_such_hint", JOB_HINT_UNKNOWN},
  };
  for (const auto& [type, hintId, code] : refused) {
    auto choice = chooseType(initialForm(), type, hintId);
    ASSERT_FALSE(choice) << type << hintId;
    EXPECT_EQ(choice.error().code, code);
  }
}

TEST(Wizard, SourcesOfEachForm) {
  const std::vector<std::tuple<std::string, json, json>> cases = {
      // PST and system jobs get folder sources; the path is kept as typed.
      {"pst", {{"path", " C:\\Outlook\\arsiv.pst"}}, {{"kind", "folder"}, {"path", " C:\\Outlook\\arsiv.pst"}}},
      {"system", {{"path", "C:\\Users"}}, {{"kind", "folder"}, {"path", "C:\\Users"}}},
      {"logo", {{"installPath", "C:\\Logo\\Tiger3"}, {"database", "LOGO_PROD"}},
       {{"kind", "logo_tiger"}, {"installPath", "C:\\Logo\\Tiger3"}, {"database", "LOGO_PROD"}}},
      {"netsis", {{"installPath", "D:\\Netsis"}, {"database", "NETSIS_A"}},
       {{"kind", "netsis_3"}, {"installPath", "D:\\Netsis"}, {"database", "NETSIS_A"}}},
      {"database", {{"engine", "mssql"}, {"host", "localhost"}, {"database", "MUSTERI"}},
       {{"kind", "mssql"}, {"host", "localhost"}, {"database", "MUSTERI"}}},
      {"imap", {{"host", "imap.gmail.com"}, {"email", "ofis@ornek.com.tr"}},
       {{"kind", "imap"}, {"host", "imap.gmail.com"}, {"username", "ofis@ornek.com.tr"}, {"port", 993}, {"ssl", true}}},
  };
  for (const auto& [type, fields, expected] : cases) {
    auto source = sourceFor(type, fields);
    ASSERT_TRUE(source) << type;
    EXPECT_EQ(*source, expected) << type;
    // Every source a form makes is one the record accepts as it is.
    auto parsed = records::backupSourceSchema().parse(*source);
    ASSERT_TRUE(parsed) << type << ": " << parsed.error().description();
    EXPECT_EQ(*parsed, expected);
  }
  EXPECT_EQ(sourceFor("folder", {{"path", ""}}).error().code, JOB_SOURCE_INCOMPLETE);
  EXPECT_EQ(sourceFor("logo", {{"installPath", "C:\\Logo"}}).error().code, JOB_SOURCE_INCOMPLETE);
  EXPECT_EQ(sourceFor("database", {{"engine", "oracle"}, {"database", "X"}}).error().code, JOB_SOURCE_INCOMPLETE);
  EXPECT_EQ(sourceFor("vm", {{"path", "C:\\VM"}}).error().code, JOB_TYPE_SOON);
}

TEST(Wizard, TheThreeChecksInOrder) {
  const std::vector<std::tuple<json, const char*, const char*>> cases = {
      {{{"type", nullptr}, {"name", ""}, {"sources", json::array()}}, JOB_TYPE_MISSING, "Görev türü seçilmedi"},
      {{{"name", ""}, {"sources", json::array()}}, JOB_NAME_MISSING, "Görev adı zorunlu"},
      {{{"name", "   "}}, JOB_NAME_MISSING, "Görev adı zorunlu"},
      {{{"sources", json::array()}}, JOB_SOURCES_MISSING, "En az bir kaynak ekleyin"},
  };
  for (const auto& [changes, code, message] : cases) {
    auto body = buildBody(filled(changes));
    ASSERT_FALSE(body) << changes.dump();
    EXPECT_EQ(body.error().code, code);
    EXPECT_EQ(body.error().message, message);
    EXPECT_EQ(buildUpdateBody(filled(changes)).error().code, code);
  }
}

TEST(Wizard, BodyOfAFilledForm) {
  auto body = buildBody(filled({{"windowFrom", "18:00"}, {"windowTo", "06:00"}, {"bandwidthOffice", 2.5},
                                {"excludePatterns", " *.tmp, ,cache/ ,"}}));
  ASSERT_TRUE(body);
  EXPECT_EQ(*body, (json{{"name", "Belgeler"},
                         {"type", "folder"},
                         {"sources", json::array({{{"kind", "folder"}, {"path", "C:\\Belgeler"}}})},
                         {"schedule", {{"cron", "0 0 22 * * *"}, {"timezone", "Europe/Istanbul"},
                                       {"window", {{"from", "18:00"}, {"to", "06:00"}}}, {"missedPolicy", "run_on_startup"}}},
                         {"bandwidth", {{"officeMbps", 2.5}, {"afterHoursMbps", 0}}},
                         {"retention", {{"keepLatest", 14}, {"keepDaily", 30}}},
                         {"excludePatterns", {"*.tmp", "cache/"}},
                         {"enabled", true},
                         {"status", "active"}}));
  EXPECT_TRUE(records::createBackupJobBodySchema().parse(*body));

  // A window with only a start is not sent; an emptied number counts as 0.
  auto half = buildBody(filled({{"windowFrom", "18:00"}, {"bandwidthAfter", nullptr}}));
  ASSERT_TRUE(half);
  EXPECT_FALSE((*half)["schedule"].contains("window"));
  EXPECT_EQ((*half)["bandwidth"]["afterHoursMbps"], 0);
  EXPECT_FALSE(half->contains("description"));
  EXPECT_FALSE(half->contains("excludePatterns"));

  // The record refuses what the wizard does not check: a one-digit hour.
  auto early = buildBody(filled({{"windowFrom", "6:00"}, {"windowTo", "08:00"}}));
  ASSERT_TRUE(early);
  auto parsed = records::createBackupJobBodySchema().parse(*early);
  ASSERT_FALSE(parsed);
  EXPECT_NE(parsed.error().description().find("schedule.window.from"), std::string::npos);
}

TEST(Wizard, EditingKeepsWhatTheFormDoesNotShow) {
  const json stored = {{"name", "Logo"}, {"type", "logo"}, {"status", "paused"}, {"description", "Merkez"},
                       {"sources", json::array({{{"kind", "logo_tiger"}, {"installPath", "C:\\Logo"}, {"database", "ENT"}}})},
                       {"schedule", {{"cron", "0 0 22 * * 1-5"}, {"timezone", "Europe/Istanbul"},
                                     {"window", {{"from", "18:00"}, {"to", "06:00"}}}, {"missedPolicy", "notify"}}},
                       {"retention", {{"keepLatest", 7}, {"keepWeekly", 12}}},
                       {"bandwidth", {{"officeMbps", 20}, {"afterHoursMbps", 0}}}};
  const auto form = formFromJob(stored);
  EXPECT_EQ(form["cron"], "0 0 22 * * 1-5");
  EXPECT_EQ(form["windowTo"], "06:00");
  EXPECT_EQ(form["missedPolicy"], "notify");
  EXPECT_EQ(form["bandwidthOffice"], 20);
  auto body = buildUpdateBody(form);
  ASSERT_TRUE(body);
  // A paused job stays paused; retention, exclusions and tags stay as stored.
  for (const char* kept : {"enabled", "status", "retention", "excludePatterns", "tags"}) EXPECT_FALSE(body->contains(kept)) << kept;
  EXPECT_EQ((*body)["description"], "Merkez");
  EXPECT_EQ((*body)["schedule"]["window"]["from"], "18:00");
  EXPECT_TRUE(records::updateBackupJobBodySchema().parse(*body));
}

TEST(Wizard, CatalogueCoversEveryCard) {
  const auto catalogue = wizardCatalogue();
  ASSERT_EQ(catalogue["types"].size(), 11u);
  EXPECT_EQ(catalogue["types"][0]["type"], "folder");
  EXPECT_EQ(catalogue["types"][9]["soon"], true);
  EXPECT_TRUE(catalogue["types"][9]["recommendedCron"].is_null());
  EXPECT_EQ(catalogue["hints"].size(), 8u);
  EXPECT_EQ(catalogue["products"]["logo"]["defaultInstallPath"], "C:\\Logo\\Tiger3");
  EXPECT_EQ(catalogue["products"]["eta"]["presetKey"], "eta_v8");
  EXPECT_EQ(catalogue["quickChoices"][3]["cron"], "0 0 22 * * 1");
}

}  // namespace
}  // namespace zelvora::jobs
