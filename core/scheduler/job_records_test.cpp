/*
 * Tests the job-list readers. A table of schedule values checks which shapes readScheduleConfig
 * accepts. A sample body plus a table of malformed bodies checks parseBackupJobsResponse's results
 * and its exact error messages.
 */
#include "core/scheduler/job_records.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace zelvora::scheduler {
namespace {

using nlohmann::json;

TEST(ScheduleConfig, ReadsObjectOrPairElseTheDefault) {
  // The fallback repeats DEFAULT_CRON and DEFAULT_TIMEZONE, so changing those constants means
  // changing it too.
  const ScheduleConfig fallback{"0 0 22 * * *", "Europe/Istanbul"};
  const ScheduleConfig berlin{"0 30 2 * * *", "Europe/Berlin"};
  struct Case {
    const char* schedule;
    ScheduleConfig expected;
  };
  for (const auto& c : {
           // The cases cover an object with extra members, which are ignored, then shapes that
           // give the fallback: null, a missing timezone, a numeric cron, three- and one-element
           // arrays, a bare string and an empty object.
           Case{R"({"cron":"0 30 2 * * *","timezone":"Europe/Berlin"})", berlin},
           Case{R"({"cron":"0 30 2 * * *","timezone":"Europe/Berlin","window":null,"missedPolicy":"notify"})", berlin},
           Case{R"(["0 30 2 * * *","Europe/Berlin"])", berlin},
           Case{"null", fallback},
           Case{R"({"cron":"0 30 2 * * *"})", fallback},
           Case{R"({"cron":5,"timezone":"Europe/Berlin"})", fallback},
           Case{R"(["0 30 2 * * *","Europe/Berlin","extra"])", fallback},
           Case{R"(["0 30 2 * * *"])", fallback},
           Case{R"("0 30 2 * * *")", fallback},
           Case{"{}", fallback},
       }) {
    // The schedule text is printed on failure to show which case broke.
    EXPECT_EQ(readScheduleConfig(json::parse(c.schedule)), c.expected) << c.schedule;
  }
}

TEST(BackupJobsResponse, ParsesTheListAndNamesTheFirstBadMember) {
  // Unknown members such as page and sources are ignored. The second job is a draft, so it is not
  // eligible even though enabled, and its null schedule gives the default cron.
  const auto ok = parseBackupJobsResponse(R"({"data":[
      {"id":"bj_1","name":"Logo","type":"logo","status":"active","enabled":true,
       "schedule":{"cron":"0 0 20 * * *","timezone":"Europe/Istanbul"},"sources":[]},
      {"id":"bj_2","name":"Taslak","type":"folder","status":"draft","enabled":true,"schedule":null}],
      "total":2,"page":1})");
  ASSERT_TRUE(ok) << ok.error();
  ASSERT_EQ(ok->data.size(), 2u);
  EXPECT_EQ(ok->total, 2u);
  EXPECT_EQ(ok->data[0].schedule.cron, "0 0 20 * * *");
  EXPECT_TRUE(ok->data[0].eligible());
  EXPECT_FALSE(ok->data[1].eligible());
  EXPECT_EQ(ok->data[1].schedule.cron, "0 0 22 * * *");

  // This job text lacks only type, so the first case expects the error to name type.
  const std::string job = R"("id":"bj_1","name":"n","status":"active","enabled":true,"schedule":null)";
  struct Case {
    std::string body;
    const char* error;
  };
  // Each malformed body has one fault after checks that pass, e.g. enabled is "yes" while every
  // string member is valid, so the message names exactly that member.
  for (const auto& c : {
           Case{R"({"data":[{)" + job + R"(}],"total":1})", "data[0]: missing field `type`"},
           Case{R"({"data":[{"type":"folder","id":"x","name":"n","status":"active","enabled":"yes","schedule":null}],"total":1})",
                "data[0]: invalid type for `enabled`: expected a boolean, got string"},
           Case{R"({"data":[],"total":-1})", "invalid type for `total`: expected an unsigned integer"},
           Case{R"({"data":[]})", "missing field `total`"},
           Case{R"({"total":0})", "missing field `data`"},
           Case{R"({"data":{},"total":0})", "invalid type for `data`: expected an array, got object"},
           Case{R"([1,2])", "invalid type: expected an object, got array"},
           Case{R"({"data":[{"type":"folder","id":"x","name":"n","status":"active","enabled":true}],"total":1})",
                "data[0]: missing field `schedule`"},
           Case{R"({"data":[{"type":"folder","id":1,"name":"n","status":"active","enabled":true,"schedule":null}],"total":1})",
                "data[0]: invalid type for `id`: expected a string, got number"},
       }) {
    const auto parsed = parseBackupJobsResponse(c.body);
    ASSERT_FALSE(parsed) << c.body;
    EXPECT_EQ(parsed.error(), c.error) << c.body;
  }
  // Parser failures are only checked to fail, since their wording comes from nlohmann::json.
  EXPECT_FALSE(parseBackupJobsResponse("not json"));
  EXPECT_FALSE(parseBackupJobsResponse(""));
}

}  // namespace
}  // namespace zelvora::scheduler
