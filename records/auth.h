// Records of signing in: the sign-in body and reply, the user and the short
// account record carried in the session.
//
// Thread safety: schemas are built once and immutable; call from any thread.
#pragma once

#include <array>
#include <string_view>

#include "records/schema.h"

namespace zelvora::records {

inline constexpr std::array<std::string_view, 3> USER_ROLES = {"owner", "admin", "member"};
inline constexpr std::array<std::string_view, 4> ACCOUNT_TYPES = {"individual", "business", "accountant",
                                                                  "enterprise"};
inline constexpr std::array<std::string_view, 2> DENSITY_MODES = {"comfort", "pro"};

inline constexpr std::string_view TOTP_CODE_MESSAGE = "TOTP kodu 6 rakam olmalı";
inline constexpr std::string_view TOTP_AND_BACKUP_MESSAGE = "totp_code ve backup_code aynı anda gönderilemez";

// `LoginBody`: email, password (1..200), totp_code (six digits, optional),
// backup_code (4..40, optional), not both codes. Strips unknown members.
const Schema& loginBodySchema();
// `LoginResponse`: access_token, expires_in, user, account, is_admin,
// refresh_token (optional, ignored).
const Schema& loginResponseSchema();
const Schema& userOutSchema();
const Schema& accountOutSchema();

}  // namespace zelvora::records
