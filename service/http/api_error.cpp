/*
 * Builds the JSON error envelope and the service's standard ApiError values, each with a stable
 * code and a Turkish and an English message. forStatus maps bare HTTP statuses onto them so
 * transport-level failures carry the same envelope.
 */
#include "service/http/api_error.h"

namespace zelvora::service {

nlohmann::json errorEnvelope(const ApiError& error, const std::string& requestId, const std::string& timestamp) {
  nlohmann::json body = {
      {"code", error.code},
      {"message", error.message},
      {"message_en", error.messageEn},
      {"request_id", requestId},
      {"timestamp", timestamp},
  };
  // Details appear only when they are an object, so a default null details member leaves the key
  // out entirely.
  if (error.details.is_object()) body["details"] = error.details;
  return {{"error", std::move(body)}};
}

namespace errors {

ApiError notFound() { return {404, "NOT_FOUND", "İstenen adres bulunamadı.", "The requested path was not found.", {}}; }

ApiError methodNotAllowed() {
  return {405, "METHOD_NOT_ALLOWED", "Bu adres bu yöntemi desteklemiyor.", "Method not allowed for this path.", {}};
}

ApiError payloadTooLarge() {
  return {413, "PAYLOAD_TOO_LARGE", "İstek gövdesi çok büyük (en fazla 1 MiB).",
          "Request body too large (at most 1 MiB).", {}};
}

ApiError badRequest() { return {400, "BAD_REQUEST", "İstek okunamadı.", "The request could not be read.", {}}; }

ApiError invalidJson() {
  return {400, "VALIDATION_ERROR", "İstek gövdesi geçerli bir JSON değil.", "Request body is not valid JSON.", {}};
}

ApiError nestedTooDeep(int limit) {
  const std::string levels = std::to_string(limit);
  return {400, "VALIDATION_ERROR", "İstek gövdesi çok derin iç içe (en fazla " + levels + " düzey).",
          "Request body is nested too deeply (at most " + levels + " levels).", {}};
}

ApiError validation(const std::string& description, nlohmann::json issues) {
  // The Turkish message field holds the validator's description as is; only the English one gets
  // the "Validation failed: " prefix.
  return {400, "VALIDATION_ERROR", description, "Validation failed: " + description,
          nlohmann::json{{"issues", std::move(issues)}}};
}

ApiError authRequired() {
  return {401, "AUTH_REQUIRED", "Bu işlem için oturum açmanız gerekiyor.", "Authentication required.", {}};
}

ApiError tokenInvalid() {
  return {401, "AUTH_TOKEN_INVALID", "Oturumunuz geçersiz veya süresi dolmuş. Lütfen yeniden giriş yapın.",
          "Session is invalid or has expired. Please sign in again.", {}};
}

ApiError internal() {
  return {500, "INTERNAL_ERROR", "Beklenmeyen bir sunucu hatası oluştu.", "An unexpected server error occurred.", {}};
}

ApiError forStatus(int status) {
  switch (status) {
    case 404: return notFound();
    case 405: return methodNotAllowed();
    case 413: return payloadTooLarge();
    case 400: return badRequest();
    case 414:
      return {414, "URI_TOO_LONG", "İstek adresi çok uzun.", "Request URI too long.", {}};
    default:
      // Every 5xx keeps the INTERNAL_ERROR code and messages but reports the actual status, such
      // as 503.
      if (status >= 500) {
        ApiError error = internal();
        error.status = status;
        return error;
      }
      // Any other status gets a generic code built from its number: 429 gives "HTTP_429".
      return {status, "HTTP_" + std::to_string(status), "İstek işlenemedi.", "The request could not be processed.",
              {}};
  }
}

}  // namespace errors
}  // namespace zelvora::service
