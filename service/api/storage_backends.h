// Storage back ends of the service: where it keeps an account's backup data.
// Hosted back ends (owner "admin") are run by the service and reach an account
// through an assignment; user-owned ones (owner "user") belong to the account
// that brought them. Replies carry the record with every credential value and
// every configuration value its provider does not declare masked.
// Credentials are kept sealed under the service key (CredentialsSeal) with
// their key names apart in the clear: masking reads only the names, so
// listing back ends never opens a seal.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "service/common/time_text.h"

namespace zelvora::service {

class Connection;
class CredentialsSeal;

// What stands in a reply in place of a secret value.
inline constexpr std::string_view MASKED_VALUE = "********";

struct NewStorageBackend {
  std::string ownerType = "admin";               // admin, user
  std::optional<std::string> ownerAccountId;     // set exactly for "user"
  std::string providerType;
  std::string displayName;
  nlohmann::json config = nlohmann::json::object();
  nlohmann::json credentials = nlohmann::json::object();
  std::optional<std::string> kvkkJurisdiction;
  std::optional<std::string> capacityBytes;      // decimal digits
  std::string status = "active";
  std::optional<std::string> oauthState;
  TimePoint createdAt;
};

// Gives the new back end's identifier. The credentials are stored sealed.
std::string insertStorageBackend(const Connection& conn, const CredentialsSeal& seal,
                                 const NewStorageBackend& backend);

// A back end's credentials opened in memory (for the code that reaches the
// storage itself); an error when there is no such back end or the seal does
// not open.
std::expected<nlohmann::json, std::string> storedCredentials(const Connection& conn, const CredentialsSeal& seal,
                                                             const std::string& backendId);

// Lets the account use a hosted back end; with `setAsDefault` it also becomes
// the account's default. Assigning twice is no error.
void assignStorageBackend(const Connection& conn, const std::string& backendId, const std::string& accountId,
                          bool setAsDefault, TimePoint now);

// Credentials (given by their key names) and undeclared configuration values
// replaced by MASKED_VALUE (keys kept, so a client sees what is set).
nlohmann::json maskedCredentials(const nlohmann::json& keyNames);
nlohmann::json maskedConfig(const std::string& providerType, const nlohmann::json& config);

}  // namespace zelvora::service
