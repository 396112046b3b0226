// Storage credentials at rest: the database file never holds them in the
// clear, a restart with the same service key serves and opens them, a key file
// that is short, open to others or another key is refused, and a database
// whose credentials were stored in the clear is sealed on start.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "base/testing/read_file.h"
#include "base/testing/temp_dir.h"
#include "service/api/storage_backends.h"
#include "service/seed/demo.h"
#include "service/storage/database.h"
#include "service/tests/test_service.h"

namespace zelvora::service::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const std::string OWN_SECRET = "raw-own-secret-7Kq";
const std::string DEMO_SECRET = "raw-demo-secret-4Wz";

// Every byte SQLite keeps for the database: the file and its journals.
std::string bytesOnDisk(const fs::path& database) {
  std::string all;
  for (const char* suffix : {"", "-wal", "-journal"}) all += base::testing::readFile(database.string() + suffix);
  return all;
}

DemoOptions demoOptions() {
  DemoOptions options{"demo@zelvora.test", "demo-parola", false, {}};
  options.s3.accessKey = "demo-access-id";
  options.s3.secretKey = DEMO_SECRET;
  return options;
}

json storedFor(TestService& svc, const std::string& backendId) {
  auto& db = svc.service().database();
  auto opened = db.transaction([&](Connection& conn) { return storedCredentials(conn, db.credentialsSeal(), backendId); });
  EXPECT_TRUE(opened.has_value()) << (opened ? "" : opened.error());
  return opened.value_or(json());
}

void writeKey(const fs::path& file, const std::string& bytes, fs::perms perms) {
  std::ofstream(file, std::ios::binary) << bytes;
  fs::permissions(file, perms);
}

TEST(CredentialsAtRest, SealedOnDiskAndOpenedAgainAfterARestart) {
  base::testing::TempDir dir;
  ServiceOptions options;
  options.database = dir.path() / "service.db";
  const fs::path keyFile = options.database.string() + ".key";
  std::string ownId;
  std::string demoId;
  std::string keyBytes;
  {
    TestService svc(options);
    const auto token = svc.signedInAccount();
    auto created = svc.post("/v1/storage-backends",
                            {{"provider_type", "webdav"},
                             {"display_name", "Ofis NAS"},
                             {"config", {{"base_url", "https://nas.ornek.com.tr/dav"}}},
                             {"credentials", {{"username", "ofis"}, {"password", OWN_SECRET}}}},
                            token);
    ASSERT_EQ(created.status, 201) << created.raw;
    ownId = created.body["id"];
    auto demo = seedDemo(svc.service().database(), demoOptions(), svc.clock().now());
    ASSERT_TRUE(demo.has_value()) << demo.error();
    demoId = demo->storageBackendId;

    // While serving (the write-ahead log included) and after the writes.
    const auto live = bytesOnDisk(options.database);
    EXPECT_EQ(live.find(OWN_SECRET), std::string::npos);
    EXPECT_EQ(live.find(DEMO_SECRET), std::string::npos);
    EXPECT_EQ(live.find("demo-access-id"), std::string::npos);

    struct stat st {};
    ASSERT_EQ(::stat(keyFile.c_str(), &st), 0) << "no key file beside the database";
    EXPECT_EQ(st.st_mode & 0777, 0600U);
    keyBytes = base::testing::readFile(keyFile);
    EXPECT_EQ(keyBytes.size(), SERVICE_KEY_BYTES);
  }
  const auto closed = bytesOnDisk(options.database);
  EXPECT_EQ(closed.find(OWN_SECRET), std::string::npos);
  EXPECT_EQ(closed.find(DEMO_SECRET), std::string::npos);

  TestService again(options);
  EXPECT_EQ(base::testing::readFile(keyFile), keyBytes) << "an existing key file was replaced";
  const auto token = again.login("muhasebe@ornek.com.tr");
  auto own = again.get("/v1/storage-backends/" + ownId, token);
  ASSERT_EQ(own.status, 200) << own.raw;
  EXPECT_EQ(own.body["credentials"], json({{"username", MASKED_VALUE}, {"password", MASKED_VALUE}}));
  EXPECT_EQ(own.raw.find(OWN_SECRET), std::string::npos);
  EXPECT_EQ(storedFor(again, ownId), json({{"username", "ofis"}, {"password", OWN_SECRET}}));
  // The demo seed's key pair is the one the loopback S3 server opens with.
  EXPECT_EQ(storedFor(again, demoId), json({{"access_key_id", "demo-access-id"}, {"secret_access_key", DEMO_SECRET}}));
}

TEST(CredentialsAtRest, KeyFilesThatCannotBeTrustedAreRefused) {
  base::testing::TempDir dir;
  ServiceOptions options;
  options.database = dir.path() / "service.db";
  {
    TestService first(options);  // seals its marker under the default key
  }
  const auto rw = fs::perms::owner_read | fs::perms::owner_write;
  struct Case {
    std::string name;
    std::string bytes;
    fs::perms perms;
    std::string message;  // part of the refusal
  };
  const Case cases[] = {
      {"short", std::string(16, 'k'), rw, "holds 16 bytes; a service key is 32 random bytes"},
      {"long", std::string(33, 'k'), rw, "holds 33 bytes"},
      {"open to others", std::string(32, 'k'), rw | fs::perms::group_read | fs::perms::others_read,
       "is open to other users (mode 0644)"},
      {"another key", std::string(32, 'k'), rw, "does not open the credentials stored in"},
  };
  for (const auto& c : cases) {
    const fs::path keyFile = dir.path() / ("key-" + std::to_string(&c - cases));
    writeKey(keyFile, c.bytes, c.perms);
    ServiceOptions withKey = options;
    withKey.secretsKeyFile = keyFile;
    base::ManualClock clock(testEpoch());
    auto refused = Service::create(withKey, clock);
    ASSERT_FALSE(refused.has_value()) << c.name;
    EXPECT_NE(refused.error().find(c.message), std::string::npos) << c.name << ": " << refused.error();
    EXPECT_NE(refused.error().find(keyFile.string()), std::string::npos) << c.name << ": " << refused.error();
  }
  // A missing key for a database that holds sealed credentials is not made
  // anew: no new key could open them.
  ServiceOptions lost = options;
  lost.secretsKeyFile = dir.path() / "lost.key";
  base::ManualClock lostClock(testEpoch());
  auto noKey = Service::create(lost, lostClock);
  ASSERT_FALSE(noKey.has_value());
  EXPECT_NE(noKey.error().find("there is no service key file " + lost.secretsKeyFile.string()), std::string::npos)
      << noKey.error();
  EXPECT_FALSE(fs::exists(lost.secretsKeyFile));

  // A key file in a folder that does not exist cannot be made.
  ServiceOptions fresh;
  fresh.database = dir.path() / "fresh.db";
  fresh.secretsKeyFile = dir.path() / "keys" / "missing-folder.key";
  base::ManualClock clock(testEpoch());
  auto noFolder = Service::create(fresh, clock);
  ASSERT_FALSE(noFolder.has_value());
  EXPECT_NE(noFolder.error().find("cannot create service key file"), std::string::npos) << noFolder.error();
}

TEST(CredentialsAtRest, CredentialsStoredInTheClearAreSealedOnStart) {
  base::testing::TempDir dir;
  ServiceOptions options;
  options.database = dir.path() / "service.db";
  std::string demoId;
  {
    // A development database from before sealing: the demo seed's key pair
    // as JSON text, no key names, no key marker, schema version 2.
    TestService old(options);
    auto demo = seedDemo(old.service().database(), demoOptions(), old.clock().now());
    ASSERT_TRUE(demo.has_value()) << demo.error();
    demoId = demo->storageBackendId;
    old.service().database().transaction([&](Connection& conn) {
      conn.run("UPDATE storage_backends SET credentials = ? WHERE id = ?",
               json({{"access_key_id", "demo-access-id"}, {"secret_access_key", DEMO_SECRET}}).dump(), demoId);
      conn.exec("DROP TABLE service_key_marker");
      conn.exec("ALTER TABLE storage_backends DROP COLUMN credential_keys");
      conn.exec("PRAGMA user_version = 2");
    });
  }
  fs::remove(options.database.string() + ".key");

  TestService svc(options);
  const auto stored = svc.service().database().transaction([&](Connection& conn) {
    auto row = conn.query("SELECT credentials, credential_keys FROM storage_backends WHERE id = ?", demoId);
    EXPECT_TRUE(row.step());
    return std::pair{row.text(0), row.text(1)};
  });
  EXPECT_TRUE(stored.first.starts_with(SEALED_CREDENTIALS_PREFIX)) << stored.first;
  EXPECT_EQ(stored.first.find(DEMO_SECRET), std::string::npos);
  EXPECT_EQ(json::parse(stored.second), json({"access_key_id", "secret_access_key"}));
  EXPECT_EQ(storedFor(svc, demoId), json({{"access_key_id", "demo-access-id"}, {"secret_access_key", DEMO_SECRET}}));

  const auto token = svc.login("demo@zelvora.test", "demo-parola");
  auto list = svc.get("/v1/storage-backends", token);
  ASSERT_EQ(list.status, 200) << list.raw;
  EXPECT_EQ(list.body["data"][0]["credentials"],
            json({{"access_key_id", MASKED_VALUE}, {"secret_access_key", MASKED_VALUE}}));
}

}  // namespace
}  // namespace zelvora::service::testing
