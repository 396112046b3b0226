// Storage back ends over HTTP: what an account may see (its own and the hosted
// ones assigned to it, never another account's), secrets that never come back
// in any reply, bodies refused with the records' own texts, and the demo
// account's default back end on the loopback S3 server.
#include <gtest/gtest.h>

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <set>
#include <sstream>

#include "records/storage.h"
#include "service/api/storage_backends.h"
#include "service/seed/demo.h"
#include "service/storage/database.h"
#include "service/tests/test_service.h"

namespace zelvora::service::testing {
namespace {

using nlohmann::json;
namespace rec = zelvora::records;

// Every secret the fixtures below hand to the service; none may come back.
const std::vector<std::string> SECRETS = {"raw-secret-s3-Q7", "raw-id-AKIA77", "raw-dav-pass-31", "raw-refresh-88",
                                          "raw-oauth-state-5", "raw-hosted-key-12", "raw-hosted-sse-40"};

// Searches the raw reply text rather than the parsed body, so a secret in any member at any depth
// is caught.
void expectNoSecret(const HttpReply& reply, const std::string& what) {
  for (const auto& secret : SECRETS) {
    EXPECT_EQ(reply.raw.find(secret), std::string::npos) << what << " shows " << secret << ": " << reply.raw;
  }
}

// base is taken by value so the caller's JSON stays as it was; update overwrites top-level members
// with those in changes and adds missing ones, without merging nested objects.
json with(json base, const json& changes) {
  base.update(changes);
  return base;
}

// Everything the service logs while alive, at every level.
class LogCapture {
 public:
  // Replaces spdlog's default logger with one writing into text_ at trace level, and keeps the
  // previous logger so the destructor can put it back; anything logged through the default logger
  // meanwhile lands in text_.
  LogCapture() : previous_(spdlog::default_logger()) {
    // The multithreaded ostream sink writes into text_, which lives as long as this object.
    auto logger = std::make_shared<spdlog::logger>("capture", std::make_shared<spdlog::sinks::ostream_sink_mt>(text_));
    logger->set_level(spdlog::level::trace);
    spdlog::set_default_logger(logger);
  }
  ~LogCapture() { spdlog::set_default_logger(previous_); }
  // Copying is refused, since every copy would restore the previous logger again in its
  // destructor.
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  // Returns everything written so far.
  std::string text() const { return text_.str(); }

 private:
  std::shared_ptr<spdlog::logger> previous_;
  std::ostringstream text_;
};

// Unlike the conformance helper, it does not check the status; callers assert the status first
// where it matters.
void expectRecord(const rec::Schema& schema, const HttpReply& reply, const std::string& what) {
  auto parsed = schema.parse(reply.body);
  EXPECT_TRUE(parsed.has_value()) << what << ": " << (parsed ? "" : parsed.error().description()) << "\n" << reply.raw;
}

// A hosted back end assigned to `accountId`, with a secret in its credentials
// and one in a configuration member its provider does not declare.
std::string hostedBackend(TestService& svc, const std::string& accountId) {
  // The insert and the assignment run in one transaction, whose result is the new back end's id.
  auto& db = svc.service().database();
  return db.transaction([&](Connection& conn) {
    NewStorageBackend backend;
    backend.providerType = "minio";
    backend.displayName = "Merkez MinIO";
    backend.config = {{"endpoint", "https://minio.ornek.com.tr"},
                      {"region", "eu-central-1"},
                      {"bucket", "ofis"},
                      {"sse_customer_key", "raw-hosted-sse-40"}};
    backend.credentials = {{"access_key_id", "hosted-id"}, {"secret_access_key", "raw-hosted-key-12"}};
    backend.kvkkJurisdiction = "TR";
    // Capacity is a decimal string and comes back as the same string.
    backend.capacityBytes = "5000000000000";
    backend.createdAt = svc.clock().now();
    // The database's credentials seal is passed to the insert; storedCredentials with the same
    // seal reads the pair back, as the demo test does.
    const auto id = insertStorageBackend(conn, db.credentialsSeal(), backend);
    // Assigning the back end to the account is what makes it show in that account's list and
    // reads.
    assignStorageBackend(conn, id, accountId, false, svc.clock().now());
    return id;
  });
}

TEST(StorageBackends, RepliesMaskCredentialsAndUndeclaredConfiguration) {
  TestService svc;
  // Created before any request so all of the test's logging is captured; it is destroyed at the
  // end of the test, restoring the default logger.
  LogCapture log;
  const auto owner = svc.createAccount("sahip@ornek.com.tr");
  const auto token = svc.login("sahip@ornek.com.tr");
  const std::string hosted = hostedBackend(svc, owner.accountId);

  // One body per provider: S3-compatible and WebDAV with configuration and credentials, and a
  // drive provider with no configuration, an OAuth state and a nested token object.
  const json bodies[] = {
      {{"provider_type", "s3_compat"},
       {"display_name", "Ofis S3"},
       {"config", {{"endpoint", "http://127.0.0.1:9000"}, {"region", "us-east-1"}, {"bucket", "yedek"},
                   {"force_path_style", true}}},
       {"credentials", {{"access_key_id", "raw-id-AKIA77"}, {"secret_access_key", "raw-secret-s3-Q7"}}}},
      {{"provider_type", "webdav"},
       {"display_name", "Ofis NAS"},
       {"config", {{"base_url", "https://nas.ornek.com.tr/dav"}}},
       {"credentials", {{"username", "ofis"}, {"password", "raw-dav-pass-31"}}}},
      {{"provider_type", "google_drive"},
       {"display_name", "Drive"},
       {"oauth_state", "raw-oauth-state-5"},
       {"credentials", {{"token", {{"refresh_token", "raw-refresh-88"}, {"scopes", {"drive.file"}}}}}}},
  };
  std::vector<std::string> own;
  for (const auto& body : bodies) {
    auto created = svc.post("/v1/storage-backends", body, token);
    ASSERT_EQ(created.status, 201) << created.raw;
    expectRecord(rec::storageBackendSchema(), created, "create");
    expectNoSecret(created, "create");
    EXPECT_EQ(created.body["owner_type"], "user");
    EXPECT_EQ(created.body["owner_account_id"], owner.accountId);
    EXPECT_EQ(created.body["status"], "active");
    // Each credential member comes back under its own key as MASKED_VALUE; the nested token object
    // is replaced whole.
    for (const auto& [key, value] : body["credentials"].items()) {
      EXPECT_EQ(created.body["credentials"][key], MASKED_VALUE) << key;
    }
    // Declared configuration comes back as given.
    EXPECT_EQ(created.body["config"], body.value("config", json::object()));
    own.push_back(created.body["id"]);
  }

  auto list = svc.get("/v1/storage-backends", token);
  ASSERT_EQ(list.status, 200) << list.raw;
  expectRecord(rec::listStorageBackendsResponseSchema(), list, "list");
  expectNoSecret(list, "list");
  // Four: the three just created plus the hosted one assigned to this account.
  ASSERT_EQ(list.body["data"].size(), 4U);
  std::set<std::string> listed;
  for (const auto& b : list.body["data"]) listed.insert(b["id"].get<std::string>());
  EXPECT_EQ(listed, (std::set<std::string>{hosted, own[0], own[1], own[2]}));

  auto one = svc.get("/v1/storage-backends/" + hosted, token);
  ASSERT_EQ(one.status, 200) << one.raw;
  expectRecord(rec::storageBackendSchema(), one, "get");
  expectNoSecret(one, "get");
  // Though assigned to this account, a hosted back end shows owner_type admin and no owning
  // account.
  EXPECT_EQ(one.body["owner_type"], "admin");
  EXPECT_TRUE(one.body["owner_account_id"].is_null());
  EXPECT_EQ(one.body["capacity_bytes"], "5000000000000");
  EXPECT_EQ(one.body["config"]["bucket"], "ofis");
  // bucket is declared and comes back as given, while sse_customer_key is not declared and is
  // masked.
  EXPECT_EQ(one.body["config"]["sse_customer_key"], MASKED_VALUE);
  EXPECT_EQ(one.body["credentials"], json({{"access_key_id", MASKED_VALUE}, {"secret_access_key", MASKED_VALUE}}));

  const auto logged = log.text();
  // This proves requests were actually logged, so the checks that no secret was logged cannot pass
  // merely because nothing was captured.
  EXPECT_NE(logged.find("path=/v1/storage-backends"), std::string::npos) << "nothing captured";
  for (const auto& secret : SECRETS) EXPECT_EQ(logged.find(secret), std::string::npos) << secret << " logged";
}

TEST(StorageBackends, AnotherAccountNeitherListsNorReadsThem) {
  TestService svc;
  const auto owner = svc.createAccount("sahip@ornek.com.tr");
  const auto ownerToken = svc.login("sahip@ornek.com.tr");
  const std::string hosted = hostedBackend(svc, owner.accountId);
  auto own = svc.post("/v1/storage-backends",
                      {{"provider_type", "onedrive"}, {"display_name", "OneDrive"}, {"credentials", {{"t", "x"}}}},
                      ownerToken);
  ASSERT_EQ(own.status, 201) << own.raw;

  const auto other = svc.signedInAccount("baska@ornek.com.tr");
  auto list = svc.get("/v1/storage-backends", other);
  ASSERT_EQ(list.status, 200);
  // The other account gets an empty data array, not an error.
  EXPECT_EQ(list.body, json({{"data", json::array()}}));
  // The owner's hosted back end, the owner's own one and an id that exists nowhere all give the
  // same 404 and code, so a foreign id cannot be told from a missing one.
  for (const std::string& id : {hosted, own.body["id"].get<std::string>(), std::string("stb_01J00000000000000000000000")}) {
    auto reply = svc.get("/v1/storage-backends/" + id, other);
    EXPECT_EQ(reply.status, 404) << id;
    EXPECT_EQ(envelopeCode(reply), "STORAGE_BACKEND_NOT_FOUND") << id;
    expectNoSecret(reply, id);
  }
}

TEST(StorageBackends, BadBodiesAreRefusedWithTheRecordsTexts) {
  TestService svc;
  const auto account = svc.createAccount("sahip@ornek.com.tr");
  const auto token = svc.login("sahip@ornek.com.tr");
  // A valid S3 configuration; with() changes one member of it to break a single rule.
  const json s3Config = {{"endpoint", "http://127.0.0.1:9000"}, {"region", "us-east-1"}, {"bucket", "b"}};

  // Refused by the record itself: the reply's message is the record's own.
  const json recordCases[] = {
      {{"display_name", "x"}},
      {{"provider_type", "ftp"}, {"display_name", "x"}},
      {{"provider_type", "webdav"}, {"display_name", ""}, {"config", {{"base_url", "https://a.b"}}}},
      {{"provider_type", "webdav"}, {"display_name", std::string(201, 'a')}, {"config", {{"base_url", "https://a.b"}}}},
      {{"provider_type", "dropbox"}, {"display_name", "x"}, {"credentials", "token"}},
      {{"provider_type", "dropbox"}, {"display_name", "x"}, {"oauth_state", std::string(2049, 's')}},
      {{"provider_type", "dropbox"}, {"display_name", "x"}, {"config", json::array()}},
  };
  // Each body is first parsed by the client's own record, and the ASSERT makes sure it really
  // fails there; the reply's message must then equal that description exactly. The cases: no
  // provider_type, an unknown provider, an empty and a 201-character display name, string
  // credentials, a 2049-character OAuth state, and an array as config.
  for (const auto& body : recordCases) {
    auto expected = rec::userCreateStorageBackendBodySchema().parse(body);
    ASSERT_FALSE(expected.has_value()) << body.dump();
    auto reply = svc.post("/v1/storage-backends", body, token);
    EXPECT_EQ(reply.status, 400) << body.dump();
    EXPECT_EQ(envelopeCode(reply), "VALIDATION_ERROR");
    EXPECT_EQ(reply.body["error"]["message"], expected.error().description()) << body.dump();
  }

  // Rules of the provider: only user-offered providers, and the provider's
  // configuration shape, named under "config".
  struct Case {
    json body;
    // Dotted path of the first issue, such as config.endpoint.
    std::string path;
    std::string message;  // part of the issue's message
  };
  // filesystem and s3 are refused with a message naming s3_compat; s3_compat with no config at all
  // reports config.endpoint; a WebDAV URL with user and password in it is refused like a non-http
  // scheme. An empty expected message matches any text, because find("") returns 0.
  const Case cases[] = {
      {{{"provider_type", "filesystem"}, {"display_name", "x"}, {"config", {{"root_dir", "/srv"}}}}, "provider_type",
       "s3_compat"},
      {{{"provider_type", "s3"}, {"display_name", "x"}, {"config", s3Config}}, "provider_type", "s3_compat"},
      {{{"provider_type", "s3_compat"}, {"display_name", "x"}}, "config.endpoint", ""},
      {{{"provider_type", "s3_compat"}, {"display_name", "x"}, {"config", with(s3Config, {{"endpoint", "ftp://a"}})}},
       "config.endpoint", "Geçerli bir adres (http/https) olmalı"},
      {{{"provider_type", "s3_compat"}, {"display_name", "x"}, {"config", with(s3Config, {{"region", ""}})}},
       "config.region", ""},
      {{{"provider_type", "webdav"}, {"display_name", "x"}, {"config", {{"base_url", "https://u:p@nas.ornek"}}}},
       "config.base_url", "Geçerli bir adres (http/https) olmalı"},
  };
  for (const auto& c : cases) {
    auto reply = svc.post("/v1/storage-backends", c.body, token);
    EXPECT_EQ(reply.status, 400) << c.body.dump() << " " << reply.raw;
    EXPECT_EQ(envelopeCode(reply), "VALIDATION_ERROR");
    const auto& issues = reply.body["error"]["details"]["issues"];
    ASSERT_FALSE(issues.empty()) << reply.raw;
    // Only the first issue is compared, so the order in which issues are reported matters here.
    EXPECT_EQ(issues[0]["path"], c.path) << reply.raw;
    EXPECT_NE(issues[0]["message"].get<std::string>().find(c.message), std::string::npos) << reply.raw;
  }

  // An account that may not bring its own storage is refused whatever it sends.
  svc.service().database().transaction(
      [&](Connection& conn) { conn.run("UPDATE accounts SET byos_allowed = 0 WHERE id = ?", account.accountId); });
  auto refused = svc.post("/v1/storage-backends",
                          {{"provider_type", "webdav"}, {"display_name", "x"}, {"config", {{"base_url", "https://a.b"}}}},
                          token);
  EXPECT_EQ(refused.status, 403) << refused.raw;
  EXPECT_EQ(envelopeCode(refused), "STORAGE_BYOS_NOT_ALLOWED");
  // Every earlier post in this test failed and the refused one stored nothing, so the list stays
  // empty.
  EXPECT_EQ(svc.get("/v1/storage-backends", token).body["data"].size(), 0U);
}

TEST(StorageBackends, TheDemoAccountsDefaultIsTheLoopbackS3Server) {
  TestService svc;
  DemoOptions options{"demo@zelvora.test", "demo-parola", false, {}};
  // A fixed port so the expected endpoint in the seeded configuration is known.
  options.s3.port = 43117;
  auto demo = seedDemo(svc.service().database(), options, svc.clock().now());
  ASSERT_TRUE(demo.has_value()) << demo.error();
  const auto token = svc.login("demo@zelvora.test", "demo-parola");

  auto list = svc.get("/v1/storage-backends", token);
  expectRecord(rec::listStorageBackendsResponseSchema(), list, "demo list");
  // The raw list must not contain the loopback server's secret key.
  EXPECT_EQ(list.raw.find(options.s3.secretKey), std::string::npos) << list.raw;
  ASSERT_EQ(list.body["data"].size(), 1U) << list.raw;
  const auto& backend = list.body["data"][0];
  EXPECT_EQ(backend["id"], demo->storageBackendId);
  EXPECT_EQ(backend["owner_type"], "admin");
  EXPECT_EQ(backend["provider_type"], "s3_compat");
  EXPECT_EQ(backend["status"], "active");
  EXPECT_EQ(backend["config"], json({{"endpoint", "http://127.0.0.1:43117"},
                                     {"region", "us-east-1"},
                                     {"bucket", "zelvora-offsite"},
                                     {"force_path_style", true}}));
  EXPECT_EQ(backend["credentials"], json({{"access_key_id", MASKED_VALUE}, {"secret_access_key", MASKED_VALUE}}));
  // A hosted configuration a service operator could have entered by hand.
  EXPECT_TRUE(rec::storageProviderConfigSchema().accepts(with(backend["config"], {{"provider_type", "s3_compat"}})));

  auto& db = svc.service().database();
  // Reads the account's default back end id straight from the accounts table and its stored
  // credentials through the seal; a missing row or NULL id yields an empty id and null JSON, and
  // unreadable credentials yield null, so the expectations below fail instead of the test
  // stopping.
  const auto [defaultId, stored] = db.transaction([&](Connection& conn) {
    auto row = conn.query("SELECT default_storage_backend_id FROM accounts WHERE id = ?", demo->accountId);
    if (!row.step() || row.isNull(0)) return std::pair{std::string(), json()};
    const auto id = row.text(0);
    return std::pair{id, storedCredentials(conn, db.credentialsSeal(), id).value_or(json())};
  });
  EXPECT_EQ(defaultId, demo->storageBackendId);
  // The service keeps the key pair the loopback server opens with.
  EXPECT_EQ(stored, json({{"access_key_id", "zelvora-dev"}, {"secret_access_key", "zelvora-dev-secret"}}));
}

}  // namespace
}  // namespace zelvora::service::testing
