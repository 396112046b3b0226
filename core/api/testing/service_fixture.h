// A test fixture over the real development service (one process for the
// whole test suite) and the helpers the integration tests share.
#pragma once

#include "base/testing/skip_by_hand.h"

#include <gtest/gtest.h>
#include <openssl/hmac.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/api/api.h"
#include "core/api/testing/service_process.h"

namespace zelvora::api::testing {

inline constexpr const char* PASSWORD = "Parola-123!";

// RFC 6238 code of a base32 secret for now (the service allows one step of drift).
inline std::string totpNow(const std::string& base32Secret) {
  std::vector<unsigned char> key;
  unsigned buffer = 0;
  int bits = 0;
  for (const char c : base32Secret) {
    const int value = c >= 'A' && c <= 'Z' ? c - 'A' : (c >= '2' && c <= '7' ? c - '2' + 26 : -1);
    if (value < 0) continue;
    buffer = (buffer << 5) | static_cast<unsigned>(value);
    bits += 5;
    if (bits >= 8) {
      key.push_back(static_cast<unsigned char>((buffer >> (bits - 8)) & 0xFF));
      bits -= 8;
    }
  }
  const auto step = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count() /
      30);
  unsigned char counter[8];
  for (int i = 0; i < 8; ++i) counter[7 - i] = static_cast<unsigned char>(step >> (8 * i));
  unsigned char mac[20];
  unsigned int macLength = 0;
  HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), counter, sizeof counter, mac, &macLength);
  const int offset = mac[19] & 0x0F;
  const std::uint32_t code = ((mac[offset] & 0x7Fu) << 24) | (mac[offset + 1] << 16) | (mac[offset + 2] << 8) |
                             mac[offset + 3];
  std::string text = std::to_string(code % 1'000'000);
  return std::string(6 - text.size(), '0') + text;
}

class ServiceIntegration : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!ServiceProcess::program()) return;
    // Two failed unlock attempts lock the account, so the 423 is quick to reach.
    service_ = new ServiceProcess({"--unseal-max-failures", "2", "--unseal-lock", "120"});
  }
  static void TearDownTestSuite() {
    delete service_;
    service_ = nullptr;
  }
  void SetUp() override {
    if (service_ == nullptr) ZELVORA_SKIP_BY_HAND() << "zelvora-service is not built";
    ASSERT_TRUE(service_->running()) << service_->startupOutput();
    setApiBaseUrl(service_->baseUrl());
  }
  void TearDown() override { setApiBaseUrl(std::nullopt); }

  // A fresh account; gives its TOTP secret when asked for one.
  static std::string createAccount(const std::string& email, bool totp = false) {
    std::vector<std::string> args = {"account", "create", "--email", email, "--password", PASSWORD};
    if (totp) args.push_back("--totp");
    auto output = service_->cli(args);
    EXPECT_TRUE(output) << "account create failed for " << email;
    return output ? outputValue(*output, "totp_secret") : "";
  }
  // A fresh account, signed in.
  static base::SecretBytes signedIn(const std::string& email) {
    createAccount(email);
    auto response = api::login({.email = email, .password = base::SecretBytes::fromText(PASSWORD)});
    EXPECT_TRUE(response) << response.error().code() << ": " << response.error().message();
    return response ? std::move(response->accessToken) : base::SecretBytes{};
  }

  static inline ServiceProcess* service_ = nullptr;
};


}  // namespace zelvora::api::testing
