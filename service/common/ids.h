// Identifiers of the service's records: a lower-case prefix, "_" and a ULID
// (26 characters of Crockford base32: 48 bits of milliseconds, 80 random bits),
// as in "acc_01J9Z6V3K8Q2W4E5R6T7Y8U9I0"-style texts without the letters I, L,
// O and U.
//
// Thread safety: may be called from any thread.
#pragma once

#include <string>
#include <string_view>

#include "service/common/time_text.h"

namespace zelvora::service {

std::string newId(std::string_view prefix, TimePoint now);

// Record-type prefixes.
inline constexpr std::string_view ACCOUNT_ID = "acc";
inline constexpr std::string_view USER_ID = "usr";
inline constexpr std::string_view JOB_ID = "job";
inline constexpr std::string_view RUN_ID = "run";
inline constexpr std::string_view SNAPSHOT_ID = "snp";
inline constexpr std::string_view RESTORE_REQUEST_ID = "rrq";
inline constexpr std::string_view NOTIFICATION_ID = "ntf";
inline constexpr std::string_view STORAGE_BACKEND_ID = "stb";
inline constexpr std::string_view REQUEST_ID = "req";

}  // namespace zelvora::service
