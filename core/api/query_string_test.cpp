/*
 * Checks the encoders through the list-query types of the job and snapshot modules: pairs keep
 * field order and skip absent fields, names and values are form-encoded, times use the service's
 * ISO form, and path identifiers cannot add segments, queries or fragments.
 */
#include "core/api/query_string.h"

#include <gtest/gtest.h>

#include "core/api/backup_jobs.h"
#include "core/api/snapshots.h"

namespace zelvora::api {
namespace {

using namespace std::chrono;

TEST(QueryString, ListQueriesKeepOrderSkipAbsentFieldsAndFormEncode) {
  // A fixed instant with nonzero milliseconds, so the expected "from" shows the ".007" part and
  // its colons escaped as %3A.
  const auto at = sys_days{2026y / March / 1} + 9h + 30min + 5s + 7ms;
  struct Case {
    std::string got;
    std::string expected;
  };
  // Zero and false values still appear, since only absent optionals are skipped; spaces become
  // "+", "&" and "=" become %26 and %3D, and non-ASCII letters become their UTF-8 bytes.
  const Case cases[] = {
      {toQueryString(ListBackupJobsQuery{}), ""},
      {toQueryString(ListBackupJobsQuery{.limit = 50}), "?limit=50"},
      {toQueryString(ListBackupJobsQuery{.type = "logo", .enabled = false, .search = "Gece yedeği & arşiv",
                                         .offset = 0}),
       "?type=logo&enabled=false&search=Gece+yede%C4%9Fi+%26+ar%C5%9Fiv&offset=0"},
      {toQueryString(ListBackupJobsQuery{.status = "active", .enabled = true, .tag = "a=b", .limit = 200}),
       "?status=active&enabled=true&tag=a%3Db&limit=200"},
      {toQueryString(ListBackupJobRunsQuery{.status = "failed", .from = at, .limit = 10}),
       "?status=failed&from=2026-03-01T09%3A30%3A05.007Z&limit=10"},
      {toQueryString(ListSnapshotsQuery{.mukellefId = "mkl_01HZX3V0000000000000000000", .documentYear = 2025}),
       "?mukellef_id=mkl_01HZX3V0000000000000000000&document_year=2025"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(QueryString, IsoUtcMatchesTheServiceForm) {
  EXPECT_EQ(isoUtc(sys_days{1999y / December / 31} + 23h + 59min + 59s + 999ms), "1999-12-31T23:59:59.999Z");
  EXPECT_EQ(isoUtc(sys_days{2026y / January / 1}), "2026-01-01T00:00:00.000Z");
}

// A dot survives inside "job-1.2" but not as a whole segment, and "%" itself becomes %25, so a
// ready-made escape cannot pass through unchanged.
TEST(EncodePathSegment, IdentifiersCannotChangeThePath) {
  const std::pair<std::string, std::string> cases[] = {
      {"rr_01HZX3V0000000000000000000", "rr_01HZX3V0000000000000000000"},
      {"job-1.2", "job-1.2"},
      {"a/b", "a%2Fb"},
      {"x?status=y#z", "x%3Fstatus%3Dy%23z"},
      {"..", "%2E%2E"},
      {".", "%2E"},
      {"a b", "a%20b"},
      {"ş", "%C5%9F"},
      {"100%", "100%25"},
  };
  for (const auto& [id, encoded] : cases) EXPECT_EQ(encodePathSegment(id), encoded) << id;
}

}  // namespace
}  // namespace zelvora::api
