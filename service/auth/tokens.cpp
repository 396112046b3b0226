/*
 * Issues access tokens and resolves bearer headers to their account and user. Both work through
 * the stored SHA-256 of the token text, so the text itself is never written.
 */
#include "service/auth/tokens.h"

#include "service/common/codec.h"
#include "service/storage/database.h"

namespace zelvora::service {

std::string issueToken(const Connection& conn, const std::string& userId, TimePoint now, TimePoint expiresAt) {
  const std::string token = base64UrlEncode(randomBytes(32));
  // Each issue first deletes every expired token, which keeps the table from growing with dead
  // rows.
  conn.run("DELETE FROM access_tokens WHERE expires_at <= ?", isoTime(now));
  conn.run("INSERT INTO access_tokens(token_hash, user_id, created_at, expires_at) VALUES (?, ?, ?, ?)",
           sha256Hex(token), userId, isoTime(now), isoTime(expiresAt));
  return token;
}

std::expected<Principal, ApiError> authenticate(Database& db, std::string_view header, TimePoint now) {
  constexpr std::string_view SCHEME = "Bearer ";
  // The scheme match is case-sensitive, and at least one character must follow "Bearer ".
  if (header.size() <= SCHEME.size() || header.substr(0, SCHEME.size()) != SCHEME) {
    return std::unexpected(errors::authRequired());
  }
  const std::string hash = sha256Hex(header.substr(SCHEME.size()));
  return db.transaction([&](Connection& conn) -> std::expected<Principal, ApiError> {
    auto stmt = conn.query(
        "SELECT u.account_id, u.id FROM access_tokens t JOIN users u ON u.id = t.user_id "
        "WHERE t.token_hash = ? AND t.expires_at > ?",
        hash, isoTime(now));
    // Unknown tokens and expired tokens both end here with the same error.
    if (!stmt.step()) return std::unexpected(errors::tokenInvalid());
    return Principal{stmt.text(0), stmt.text(1)};
  });
}

}  // namespace zelvora::service
