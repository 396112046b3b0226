// Records of the service's storage back ends: provider configuration, the
// admin and user bodies, and the back-end record as the service returns it
// (secrets masked).
//
// Thread safety: schemas are built once and immutable; call from any thread.
#pragma once

#include <array>
#include <string_view>

#include "records/schema.h"

namespace zelvora::records {

inline constexpr std::array<std::string_view, 10> STORAGE_PROVIDER_TYPES = {
    "filesystem", "s3", "s3_partner", "minio", "s3_compat", "google_drive", "onedrive", "yandex", "dropbox",
    "webdav"};
inline constexpr std::array<std::string_view, 2> STORAGE_OWNER_TYPES = {"admin", "user"};
inline constexpr std::array<std::string_view, 7> STORAGE_BACKEND_STATUSES = {
    "active", "paused", "draining", "archived", "auth_expired", "quota_exceeded", "error"};
inline constexpr std::array<std::string_view, 3> STORAGE_HEALTH_STATUSES = {"ok", "failed", "unknown"};
inline constexpr std::array<std::string_view, 5> HOSTED_STORAGE_PROVIDERS = {"filesystem", "s3", "s3_partner",
                                                                             "minio", "s3_compat"};
inline constexpr std::array<std::string_view, 2> USER_STORAGE_PROVIDERS_FIRST = {"google_drive", "onedrive"};
inline constexpr std::array<std::string_view, 4> USER_STORAGE_PROVIDERS_LATER = {"yandex", "dropbox", "webdav",
                                                                                 "s3_compat"};
inline constexpr std::string_view COUNTRY_CODE_MESSAGE = "İki harfli ülke kodu girin";

const Schema& storageProviderTypeSchema();
const Schema& storageOwnerTypeSchema();
const Schema& storageBackendStatusSchema();
const Schema& storageHealthStatusSchema();
// Provider configuration, by provider type: {provider_type, …fields}.
const Schema& storageProviderConfigSchema();
// Provider-specific configuration fields alone, for one provider type (the
// filesystem, S3-like, drive-like or WebDAV shape); nullptr for an unknown type.
const Schema* storageConfigSchemaFor(std::string_view providerType);
// Map of text to any value.
const Schema& storageCredentialsSchema();
// Two letters, given back in upper case; message COUNTRY_CODE_MESSAGE.
const Schema& kvkkJurisdictionSchema();

const Schema& adminCreateStorageBackendBodySchema();
const Schema& adminUpdateStorageBackendBodySchema();
const Schema& adminAssignStorageBackendBodySchema();
const Schema& userCreateStorageBackendBodySchema();
const Schema& storageBackendSchema();
// {data: [back-end record]}.
const Schema& listStorageBackendsResponseSchema();

}  // namespace zelvora::records
