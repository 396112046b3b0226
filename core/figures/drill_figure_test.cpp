// The last restore drill from the jobs' metadata: a job's own (unreadable
// records are none, a "passed" the counts contradict is a failure) and the
// dashboard's pick across jobs (none, passed, failed, the newest, and a
// failure that outranks a newer good drill).
#include <gtest/gtest.h>

#include "core/figures/drill_figure.h"

namespace zelvora::figures {
namespace {

using nlohmann::json;

// Builds a record as the executor writes it, with "passed" true only when there are no failures
// and every checked file verified, so most cases are self-consistent.
json drill(const std::string& at, int checked, int verified, json failures = json::array()) {
  return {{"at", at},       {"snapshot", "k1"},  {"filesInSnapshot", 120},
          {"checked", checked}, {"verified", verified}, {"passed", failures.empty() && checked == verified},
          {"failures", std::move(failures)}};
}

// A null record leaves metadata empty, giving a job with metadata but no drill.
json job(const std::string& id, json record) {
  json metadata = json::object();
  if (!record.is_null()) metadata["restoreDrill"] = std::move(record);
  return {{"id", id}, {"name", "Görev " + id}, {"metadata", std::move(metadata)}};
}

TEST(Drill, AJobsOwnLastDrill) {
  const json failures = json::array({{{"path", "2025/a.xlsx"}, {"code", "CORRUPT"}}, {{"path", "2025/b.xlsx"}, {"code", "CORRUPT"}}});
  struct Case {
    const char* what;
    json job;
    json expected;
  };
  // Each unreadable case (bad time, verified above checked, negative count, record not an object)
  // must give null, not a partial figure; a time with an offset comes back as UTC with
  // milliseconds, 22:05+03:00 becoming 19:05:00.000Z.
  const std::vector<Case> cases = {
      {"no metadata", json{{"id", "a"}}, nullptr},
      {"metadata without a drill", job("a", nullptr), nullptr},
      {"passed",
       job("a", drill("2026-06-01T22:05:00Z", 50, 50)),
       {{"at", "2026-06-01T22:05:00.000Z"}, {"checked", 50}, {"verified", 50}, {"passed", true},
        {"failures", json::array()}, {"failureCount", 0}}},
      {"failed, with the files named",
       job("a", drill("2026-06-01T22:05:00Z", 50, 48, failures)),
       {{"at", "2026-06-01T22:05:00.000Z"}, {"checked", 50}, {"verified", 48}, {"passed", false},
        {"failures", failures}, {"failureCount", 2}}},
      {"a sample of a small snapshot",
       job("a", drill("2026-06-01T22:05:00+03:00", 3, 3)),
       {{"at", "2026-06-01T19:05:00.000Z"}, {"checked", 3}, {"verified", 3}, {"passed", true},
        {"failures", json::array()}, {"failureCount", 0}}},
      {"unreadable time", job("a", drill("dün", 50, 50)), nullptr},
      {"more verified than checked", job("a", drill("2026-06-01T22:05:00Z", 5, 6)), nullptr},
      {"negative count", job("a", drill("2026-06-01T22:05:00Z", -1, 0)), nullptr},
      {"not an object", job("a", "passed"), nullptr},
  };
  for (const auto& c : cases) EXPECT_EQ(jobDrill(c.job), c.expected) << c.what;

  // A record claiming success that its counts contradict is shown as failed.
  auto claimed = drill("2026-06-01T22:05:00Z", 50, 49);
  // Overriding the helper's false claim checks that the counts win over the record's own "passed".
  claimed["passed"] = true;
  EXPECT_EQ(jobDrill(job("a", claimed))["passed"], false);
  // Only the first few failures travel; the count says how many there were.
  json many = json::array();
  for (int i = 0; i < 12; ++i) many.push_back({{"path", "f" + std::to_string(i)}, {"code", "CORRUPT"}});
  // Twelve failures: only DRILL_FAILURES_SHOWN travel, but failureCount still reports twelve.
  const auto shown = jobDrill(job("a", drill("2026-06-01T22:05:00Z", 50, 38, many)));
  EXPECT_EQ(shown["failures"].size(), DRILL_FAILURES_SHOWN);
  EXPECT_EQ(shown["failureCount"], 12);
}

TEST(Drill, TheDashboardsPickAcrossJobs) {
  // One failure entry is enough to make a drill fail.
  const json failed = json::array({{{"path", "x"}, {"code", "CORRUPT"}}});
  struct Case {
    const char* what;
    json jobs;
    json expected;  // {jobId, passed} or null
  };
  // Times compare after normalisation: b's 01:00+03:00 on the 3rd is 22:00Z on the 2nd, later than
  // c's 21:00Z. b's failure on 05-10 beats a's pass on 06-05; of two failures the later one wins
  // and c's newer pass does not displace it; b's unreadable time drops it even though it failed.
  const std::vector<Case> cases = {
      {"no jobs", json::array(), nullptr},
      {"not a list", json::object(), nullptr},
      {"no drill yet", json::array({job("a", nullptr), job("b", nullptr)}), nullptr},
      {"one passed", json::array({job("a", nullptr), job("b", drill("2026-06-01T22:00:00Z", 50, 50))}),
       {{"jobId", "b"}, {"passed", true}}},
      {"one failed", json::array({job("a", drill("2026-06-01T22:00:00Z", 50, 49, failed))}),
       {{"jobId", "a"}, {"passed", false}}},
      {"the newest of several",
       json::array({job("a", drill("2026-05-20T22:00:00Z", 50, 50)), job("b", drill("2026-06-03T01:00:00+03:00", 50, 50)),
                    job("c", drill("2026-06-02T21:00:00Z", 10, 10))}),
       {{"jobId", "b"}, {"passed", true}}},
      {"an older failure outranks a newer pass",
       json::array({job("a", drill("2026-06-05T22:00:00Z", 50, 50)), job("b", drill("2026-05-10T22:00:00Z", 50, 40, failed))}),
       {{"jobId", "b"}, {"passed", false}}},
      {"the newest of two failures",
       json::array({job("a", drill("2026-05-01T22:00:00Z", 50, 40, failed)), job("b", drill("2026-05-10T22:00:00Z", 50, 49, failed)),
                    job("c", drill("2026-06-09T22:00:00Z", 50, 50))}),
       {{"jobId", "b"}, {"passed", false}}},
      {"an unreadable record is passed over",
       json::array({job("a", drill("2026-05-01T22:00:00Z", 50, 50)), job("b", drill("yarın", 50, 0, failed))}),
       {{"jobId", "a"}, {"passed", true}}},
  };
  // Only jobId, passed and tone are compared here; the full shape is pinned after the loop.
  for (const auto& c : cases) {
    const auto got = latestDrill(c.jobs);
    if (c.expected.is_null()) {
      EXPECT_TRUE(got.is_null()) << c.what << ": " << got.dump();
      continue;
    }
    ASSERT_TRUE(got.is_object()) << c.what;
    EXPECT_EQ(got["jobId"], c.expected["jobId"]) << c.what;
    EXPECT_EQ(got["passed"], c.expected["passed"]) << c.what;
    EXPECT_EQ(got["tone"], c.expected["passed"].get<bool>() ? "ok" : "warn") << c.what;
  }
  // The whole object for one failed drill: the job's name beside it, the time in UTC with
  // milliseconds and tone "warn".
  const auto b = latestDrill(json::array({job("b", drill("2026-06-03T01:00:00+03:00", 50, 48, failed))}));
  EXPECT_EQ(b, (json{{"jobId", "b"}, {"jobName", "Görev b"}, {"at", "2026-06-02T22:00:00.000Z"}, {"checked", 50},
                     {"verified", 48}, {"passed", false}, {"tone", "warn"}}));
}

}  // namespace
}  // namespace zelvora::figures
