/*
 * Defines the sign-in request and reply schemas. Each is built once as a function-local static on
 * its first call and returned by reference after that, so later calls never rebuild it. The reply
 * schema nests the user and account schemas defined further down this file.
 */
#include "records/auth.h"

#include "records/common.h"

namespace zelvora::records {

using nlohmann::json;

const Schema& loginBodySchema() {
  // A TOTP code must pass both the length check and the six-digit pattern, and both report the
  // same message. The refine step rejects a body that carries both totp_code and backup_code, and
  // it reports that error on backup_code. Either code alone passes, and so does a body with
  // neither.
  static const Schema s =
      Schema::object({
                         {"email", emailSchema()},
                         {"password", Schema::string().min(1, "Parola gerekli").max(200, "Parola en fazla 200 karakter olmalı")},
                         {"totp_code", Schema::string()
                                           .length(6, std::string(TOTP_CODE_MESSAGE))
                                           .pattern("^[0-9]{6}$", std::string(TOTP_CODE_MESSAGE))
                                           .optional()},
                         {"backup_code",
                          Schema::string().min(4, "Yedek kod çok kısa").max(40, "Yedek kod çok uzun").optional()},
                     })
          .refine([](const json& body) { return !(body.contains("totp_code") && body.contains("backup_code")); },
                  std::string(TOTP_AND_BACKUP_MESSAGE), "backup_code");
  return s;
}

const Schema& userOutSchema() {
  // The user reply takes its role only from USER_ROLES. Its id must be in prefix_ULID form.
  static const Schema s = Schema::object({
      {"id", prefixedIdSchema()},
      {"email", Schema::string()},
      {"name", Schema::string()},
      {"role", Schema::enumOf(USER_ROLES)},
      {"totp_enabled", Schema::boolean()},
  });
  return s;
}

const Schema& accountOutSchema() {
  // account_type and density_mode must each be one of the listed values. locale is any text.
  static const Schema s = Schema::object({
      {"id", prefixedIdSchema()},
      {"account_type", Schema::enumOf(ACCOUNT_TYPES)},
      {"display_name", Schema::string()},
      {"density_mode", Schema::enumOf(DENSITY_MODES)},
      {"locale", Schema::string()},
  });
  return s;
}

const Schema& loginResponseSchema() {
  static const Schema s = Schema::object({
      {"access_token", Schema::string()},
      {"expires_in", Schema::number()},
      {"user", userOutSchema()},
      {"account", accountOutSchema()},
      {"is_admin", Schema::boolean()},
      {"refresh_token", Schema::string().optional()},
  });
  return s;
}

}  // namespace zelvora::records
