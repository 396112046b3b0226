/*
 * Builds the storage back-end schemas: per-provider configuration shapes, the admin and user
 * request bodies, and the back-end record. Provider types fall into four groups: filesystem,
 * S3-like, drive-like and WebDAV. The grouping is written out twice, in storageConfigSchemaFor and
 * in storageProviderConfigSchema, so a new type must go into both and into STORAGE_PROVIDER_TYPES.
 * Only the admin create body checks its config map against the group's shape, through a refine
 * step that calls storageConfigSchemaFor; the other bodies accept config as any map.
 */
#include "records/storage.h"

#include <cctype>

#include "records/common.h"

namespace zelvora::records {

using nlohmann::json;

namespace {

// Linear comparison against a short list; an empty list gives false.
bool isOneOf(std::string_view value, std::initializer_list<std::string_view> options) {
  for (auto option : options) {
    if (value == option) return true;
  }
  return false;
}

Schema configOf(std::vector<Member> fields) { return Schema::object(std::move(fields)); }

const Schema& filesystemConfig() {
  static const Schema s = configOf({{"root_dir", Schema::string().min(1)}});
  return s;
}

const Schema& s3Config() {
  static const Schema s = configOf({
      {"endpoint", urlSchema()},
      {"region", Schema::string().min(1).max(64)},
      {"bucket", Schema::string().min(1).max(255)},
      {"force_path_style", Schema::boolean().optional()},
      {"object_lock_supported", Schema::boolean().optional()},
  });
  return s;
}

const Schema& driveConfig() {
  static const Schema s = configOf({{"app_folder", Schema::string().min(1).max(255).optional()}});
  return s;
}

const Schema& webdavConfig() {
  static const Schema s = configOf({{"base_url", urlSchema()}});
  return s;
}

// Adds a provider_type member limited to this group's names, so each union arm accepts only its
// own types. For example, {provider_type: "minio", endpoint, region, bucket} matches the S3-like
// arm alone.
Schema withProvider(std::vector<std::string> types, const Schema& config) {
  return config.extend({{"provider_type", Schema::enumOf(std::move(types))}});
}

}  // namespace

const Schema& storageProviderTypeSchema() {
  static const Schema s = Schema::enumOf(STORAGE_PROVIDER_TYPES);
  return s;
}
const Schema& storageOwnerTypeSchema() {
  static const Schema s = Schema::enumOf(STORAGE_OWNER_TYPES);
  return s;
}
const Schema& storageBackendStatusSchema() {
  static const Schema s = Schema::enumOf(STORAGE_BACKEND_STATUSES);
  return s;
}
const Schema& storageHealthStatusSchema() {
  static const Schema s = Schema::enumOf(STORAGE_HEALTH_STATUSES);
  return s;
}

// Each of the ten STORAGE_PROVIDER_TYPES maps to a shape here, so the nullptr branch is reached
// only by text outside that list.
const Schema* storageConfigSchemaFor(std::string_view providerType) {
  if (providerType == "filesystem") return &filesystemConfig();
  if (isOneOf(providerType, {"s3", "s3_partner", "minio", "s3_compat"})) return &s3Config();
  if (isOneOf(providerType, {"google_drive", "onedrive", "yandex", "dropbox"})) return &driveConfig();
  if (providerType == "webdav") return &webdavConfig();
  return nullptr;
}

const Schema& storageProviderConfigSchema() {
  static const Schema s = Schema::unionOf({
      withProvider({"filesystem"}, filesystemConfig()),
      withProvider({"s3", "s3_partner", "minio", "s3_compat"}, s3Config()),
      withProvider({"google_drive", "onedrive", "yandex", "dropbox"}, driveConfig()),
      withProvider({"webdav"}, webdavConfig()),
  });
  return s;
}

const Schema& storageCredentialsSchema() {
  static const Schema s = Schema::map(Schema::any());
  return s;
}

const Schema& kvkkJurisdictionSchema() {
  static const Schema s = Schema::string()
                              .length(2, std::string(COUNTRY_CODE_MESSAGE))
                              .transform([](const json& value) {
                                auto text = value.get<std::string>();
                                // Upper-cases byte by byte, turning "tr" into "TR"; the cast to
                                // unsigned char keeps bytes above 127 from reaching std::toupper
                                // as negative values.
                                for (auto& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                                return json(text);
                              });
  return s;
}

const Schema& adminCreateStorageBackendBodySchema() {
  static const Schema s = Schema::object({
      {"provider_type", storageProviderTypeSchema()},
      {"display_name", Schema::string().min(1).max(200)},
      {"config", Schema::map(Schema::any())},
      {"credentials", storageCredentialsSchema()},
      {"capacity_bytes", bigCountInputSchema().optional()},
      {"kvkk_jurisdiction", kvkkJurisdictionSchema()},
      {"status", storageBackendStatusSchema().optional()},
  }).refine(
      [](const json& body) {
        // Picks the shape from provider_type and validates config against it. An unknown type
        // yields nullptr, which counts as a failure reported on the config member.
        const Schema* config = storageConfigSchemaFor(body.at("provider_type").get<std::string>());
        return config != nullptr && config->accepts(body.at("config"));
      },
      "Yapılandırma seçilen provider_type ile uyumlu olmalı", "config");
  return s;
}

const Schema& adminUpdateStorageBackendBodySchema() {
  // Every member is optional, so the refine step is what refuses an empty object {}.
  // capacity_bytes may also be null, which the schema treats separately from leaving it out.
  static const Schema s = Schema::object({
                                             {"display_name", Schema::string().min(1).max(200).optional()},
                                             {"status", storageBackendStatusSchema().optional()},
                                             {"capacity_bytes", bigCountInputSchema().nullable().optional()},
                                             {"config", Schema::map(Schema::any()).optional()},
                                             {"credentials", storageCredentialsSchema().optional()},
                                         })
                              .refine([](const json& body) { return !body.empty(); },
                                      std::string(AT_LEAST_ONE_FIELD_MESSAGE));
  return s;
}

const Schema& adminAssignStorageBackendBodySchema() {
  static const Schema s = Schema::object({
      {"account_ids", Schema::array(prefixedIdSchema()).min(1).max(1000)},
      {"set_as_default", Schema::boolean().optional()},
  });
  return s;
}

const Schema& userCreateStorageBackendBodySchema() {
  // Unlike the admin body, config and credentials are optional and config is not checked against
  // provider_type; kvkk_jurisdiction and capacity_bytes are absent.
  static const Schema s = Schema::object({
      {"provider_type", storageProviderTypeSchema()},
      {"display_name", Schema::string().min(1).max(200)},
      {"oauth_state", Schema::string().min(1).max(2048).optional()},
      {"config", Schema::map(Schema::any()).optional()},
      {"credentials", storageCredentialsSchema().optional()},
  });
  return s;
}

const Schema& storageBackendSchema() {
  // Back-end record as returned: kvkk_jurisdiction only checks a length of 2, without the
  // upper-casing transform, and the timestamp members are plain strings rather than
  // isoTimestampSchema.
  static const Schema s = Schema::object({
      {"id", prefixedIdSchema()},
      {"owner_type", storageOwnerTypeSchema()},
      {"owner_account_id", prefixedIdSchema().nullable()},
      {"provider_type", storageProviderTypeSchema()},
      {"display_name", Schema::string()},
      {"kvkk_jurisdiction", Schema::string().length(2).nullable()},
      {"capacity_bytes", bigCountSchema().nullable()},
      {"used_bytes", bigCountSchema().nullable()},
      {"status", storageBackendStatusSchema()},
      {"config", Schema::map(Schema::any())},
      {"credentials", Schema::map(Schema::any())},
      {"last_health_status", storageHealthStatusSchema().nullable()},
      {"last_health_check_at", Schema::string().nullable()},
      {"last_health_error", Schema::string().nullable()},
      {"created_at", Schema::string()},
      {"updated_at", Schema::string()},
  });
  return s;
}

const Schema& listStorageBackendsResponseSchema() {
  static const Schema s = Schema::object({{"data", Schema::array(storageBackendSchema())}});
  return s;
}

}  // namespace zelvora::records
