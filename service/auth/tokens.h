// Access tokens: 32 random bytes as base64url, handed to the client once and
// stored only as their SHA-256 hash with an expiry time. A missing, unknown or
// expired token is a 401.
//
// Thread safety: free functions over the thread-safe Database.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "service/common/time_text.h"
#include "service/http/api_error.h"
#include "service/http/router.h"

namespace zelvora::service {

class Connection;
class Database;

// Stores a new token for the user and gives its text (the only copy).
std::string issueToken(const Connection& conn, const std::string& userId, TimePoint now, TimePoint expiresAt);

// The account and user behind an "Authorization: Bearer <token>" header value.
std::expected<Principal, ApiError> authenticate(Database& db, std::string_view authorizationHeader, TimePoint now);

}  // namespace zelvora::service
