// Desktop updates: publishing signs the package; the check answers 204 or the
// newest manifest whose URL serves the very bytes that were signed.
#include <gtest/gtest.h>
#include <sodium.h>

#include <fstream>

#include "service/common/codec.h"
#include "service/tests/test_service.h"
#include "service/updates/updates.h"

namespace zelvora::service::testing {
namespace {

namespace fs = std::filesystem;

// Each test gets its own service, temporary folder and freshly generated key pair.
class Updates : public ::testing::Test {
 protected:
  Updates() {
    // The key file is new in a fresh folder, so generation can succeed here; publicKey_ holds the
    // raw public key bytes for verification.
    publicKey_ = *base64Decode(*generateSigningKey(svc_.dir() / "signing.key"));
  }

  // The installer text names its version, so a download can be matched to the version that was
  // published.
  nlohmann::json publish(const std::string& version, const std::string& arch = "x86_64") {
    const fs::path package = svc_.dir() / ("zelvora_" + version + "_setup.exe");
    std::ofstream(package, std::ios::binary) << "installer bytes of " << version;
    // Publishing writes into the service's own updatesDir, so the running service sees each
    // package at once.
    auto manifest = publishUpdate({svc_.service().options().updatesDir, svc_.dir() / "signing.key", package,
                                   "windows", arch, version, "Sürüm " + version, "2026-06-01T08:00:00.000Z"});
    EXPECT_TRUE(manifest.has_value()) << manifest.error();
    // On failure the EXPECT above records it and an empty JSON value comes back.
    return manifest.value_or(nlohmann::json());
  }

  TestService svc_;
  std::string publicKey_;
};

// With nothing published the reply is 204 with an empty body; after publishing 0.1.0, a client
// already on 0.1.0 still gets 204, since only strictly newer versions count.
TEST_F(Updates, AnswersNoContentUntilSomethingNewerIsPublished) {
  auto none = svc_.get("/v1/desktop/update/windows/x86_64/0.1.0");
  EXPECT_EQ(none.status, 204);
  EXPECT_TRUE(none.raw.empty());
  publish("0.1.0");
  EXPECT_EQ(svc_.get("/v1/desktop/update/windows/x86_64/0.1.0").status, 204);
}

TEST_F(Updates, ServesTheNewestManifestWithAVerifiablePackage) {
  publish("0.1.5");
  publish("0.2.0");
  // 0.10.0 exists only for aarch64, so the newest for x86_64 stays 0.2.0 despite the higher
  // number.
  publish("0.10.0", "aarch64");

  // 0.2.0-rc.1 is a pre-release and counts as older than 0.2.0, so it too is offered 0.2.0.
  for (const char* current : {"0.1.0", "0.1.9", "0.2.0-rc.1"}) {
    auto reply = svc_.get(std::string("/v1/desktop/update/windows/x86_64/") + current);
    ASSERT_EQ(reply.status, 200) << current;
    EXPECT_EQ(reply.body["version"], "0.2.0") << current;
  }
  EXPECT_EQ(svc_.get("/v1/desktop/update/windows/x86_64/0.2.0").status, 204);
  // A target with no published folder answers 204.
  EXPECT_EQ(svc_.get("/v1/desktop/update/linux/x86_64/0.1.0").status, 204);

  auto manifest = svc_.get("/v1/desktop/update/windows/x86_64/0.1.0").body;
  EXPECT_EQ(manifest["notes"], "Sürüm 0.2.0");
  EXPECT_EQ(manifest["pub_date"], "2026-06-01T08:00:00.000Z");
  const std::string url = manifest["url"];
  const std::string prefix = "http://127.0.0.1:" + std::to_string(svc_.port());
  // The URL must start with the loopback origin and the service's port; the rest is fetched as a
  // path.
  ASSERT_EQ(url.rfind(prefix, 0), 0U) << url;
  auto package = svc_.get(url.substr(prefix.size()));
  ASSERT_EQ(package.status, 200);
  EXPECT_EQ(package.raw, "installer bytes of 0.2.0");

  const auto signature = *base64Decode(manifest["signature"].get<std::string>());
  // A detached Ed25519 signature is crypto_sign_BYTES long.
  ASSERT_EQ(signature.size(), crypto_sign_BYTES);
  auto verify = [&](const std::string& bytes) {
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.data()),
                                       reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                                       reinterpret_cast<const unsigned char*>(publicKey_.data())) == 0;
  };
  EXPECT_TRUE(verify(package.raw));
  // One appended byte must break verification, so the check really covers the bytes served.
  EXPECT_FALSE(verify(package.raw + "x"));
}

TEST_F(Updates, DownloadsServeOnlyPublishedPackages) {
  publish("0.2.0");
  // The secret lies in the test folder, outside updatesDir.
  std::ofstream(svc_.dir() / "secret.txt") << "not for download";
  // The escapes below climb exactly to the secret: check that they would reach
  // it if the service followed them, or their refusal proves nothing.
  const auto packageDir = svc_.service().options().updatesDir / "windows" / "x86_64" / "0.2.0";
  ASSERT_TRUE(fs::equivalent(packageDir / ".." / ".." / ".." / ".." / "secret.txt", svc_.dir() / "secret.txt"));
  // Neither the manifest itself, an unknown file, a fully or partly percent-encoded climb, nor a
  // bare ".." may be served; each must be a 404 with an error envelope.
  for (const std::string path : {"/v1/desktop/packages/windows/x86_64/0.2.0/manifest.json",
                                 "/v1/desktop/packages/windows/x86_64/0.2.0/nothing.exe",
                                 "/v1/desktop/packages/windows/x86_64/0.2.0/%2E%2E%2F%2E%2E%2F%2E%2E%2F%2E%2E%2Fsecret.txt",
                                 "/v1/desktop/packages/windows/x86_64/0.2.0/..%2F..%2F..%2F..%2Fsecret.txt",
                                 "/v1/desktop/packages/windows/x86_64/0.2.0/.."}) {
    auto reply = svc_.get(path);
    EXPECT_EQ(reply.status, 404) << path;
    EXPECT_NE(reply.raw.find("\"error\""), std::string::npos) << path;
  }
}

TEST_F(Updates, PublishingRefusesNamesThatWouldLeaveTheFolder) {
  const fs::path package = svc_.dir() / "setup.exe";
  std::ofstream(package) << "x";
  const auto dir = svc_.service().options().updatesDir;
  const auto key = svc_.dir() / "signing.key";
  // A ".." target, a version with separators, a non-version name and a missing key file must each
  // be refused.
  EXPECT_FALSE(publishUpdate({dir, key, package, "../windows", "x86_64", "1.0.0", "", ""}).has_value());
  EXPECT_FALSE(publishUpdate({dir, key, package, "windows", "x86_64", "../../1.0.0", "", ""}).has_value());
  EXPECT_FALSE(publishUpdate({dir, key, package, "windows", "x86_64", "latest", "", ""}).has_value());
  EXPECT_FALSE(publishUpdate({dir, svc_.dir() / "missing.key", package, "windows", "x86_64", "1.0.0", "", ""})
                   .has_value());
}

}  // namespace
}  // namespace zelvora::service::testing
