/*
 * Defines the service's request and record schemas as function-local statics, each built on first
 * call and returned by const reference. Request bodies combine bounded text, enums, literals that
 * must be true and refinements. Update bodies are made from create bodies with omit, partial,
 * strict and a non-empty check. Record schemas mark members as nullable but still present. List
 * replies wrap records in a "data" array, and the deletion replies wrap one object with dataOf.
 */
#include "records/service_records.h"

#include "records/auth.h"
#include "records/common.h"
#include "records/query_coercion.h"
#include "records/tax_id.h"

namespace zelvora::records {

using nlohmann::json;

namespace {

// Text bounded on both sides. For example, text(1, 200) refuses "" and any text over 200
// characters.
Schema text(double min, double max) { return Schema::string().min(min).max(max); }
Schema textUpTo(double max) { return Schema::string().max(max); }
Schema id() { return prefixedIdSchema(); }
Schema stamp() { return isoTimestampSchema(); }
// A URL that is also limited in length. The max is applied on top of the shared URL schema.
Schema address(double max) { return urlSchema().max(max); }

// An update body: every member optional, and at least one of them present.
Schema atLeastOne(const Schema& object) {
  // The refinement runs only after the object's shape is accepted. An empty body passes a schema
  // whose members are all optional, and this predicate then refuses it with the shared
  // at-least-one message.
  return object.refine([](const json& body) { return !body.empty(); }, std::string(AT_LEAST_ONE_FIELD_MESSAGE));
}

// Wraps a record as the only declared member "data". Any other member of the reply is dropped in
// the default strip mode.
Schema dataOf(const Schema& record) { return Schema::object({{"data", record}}); }

}  // namespace

// ---- Accountant profile ----

const Schema& musavirTitleSchema() {
  // A function-local static is initialized once, even under concurrent first calls, so every
  // caller shares one schema.
  static const Schema s = Schema::enumOf(MUSAVIR_TITLES);
  return s;
}

const Schema& createMusavirBodySchema() {
  static const Schema s = Schema::object({
      {"name", text(1, 200)},
      {"title", musavirTitleSchema()},
      {"registration_number", textUpTo(50).optional()},
      {"chamber", textUpTo(100).optional()},
      {"signature_seal_url", address(2048).optional()},
      {"vekil_musavir_id", id().optional()},
  });
  return s;
}

const Schema& updateMusavirBodySchema() {
  // partial makes every create member optional. The object is not strict, so unknown members are
  // dropped, not refused.
  static const Schema s = atLeastOne(createMusavirBodySchema().partial());
  return s;
}

const Schema& musavirSchema() {
  // In record schemas, nullable members must still be present. A reply that leaves out
  // registration_number fails, while one that sends null passes.
  static const Schema s = Schema::object({
      {"id", id()},
      {"account_id", id()},
      {"name", Schema::string()},
      {"title", musavirTitleSchema()},
      {"registration_number", Schema::string().nullable()},
      {"chamber", Schema::string().nullable()},
      {"signature_seal_url", Schema::string().nullable()},
      {"vekil_musavir_id", id().nullable()},
      {"created_at", stamp()},
      {"updated_at", stamp()},
  });
  return s;
}

// ---- Taxpayer client ----

const Schema& mukellefTypeSchema() {
  static const Schema s = Schema::enumOf(MUKELLEF_TYPES);
  return s;
}

const Schema& taxIdSchema() {
  // The form is checked first; the checksum only for a text of the right form.
  static const Schema s = Schema::string()
                              .pattern("^[0-9]{10,11}$", std::string(TAX_ID_FORM_MESSAGE))
                              .refine([](const json& v) { return isValidTaxId(v.get<std::string>()); },
                                      std::string(TAX_ID_CHECKSUM_MESSAGE));
  return s;
}

const Schema& createMukellefBodySchema() {
  static const Schema s = Schema::object({
      {"tax_id", taxIdSchema()},
      {"legal_name", text(1, 200)},
      {"trade_name", textUpTo(200).optional()},
      {"mukellef_type", mukellefTypeSchema()},
      {"contact_email", emailSchema().optional()},
      {"contact_phone", textUpTo(20).optional()},
      {"address", textUpTo(2000).optional()},
      {"active_from", dateInputSchema()},
      {"active_until", dateInputSchema().optional()},
      {"storage_backend_id", id().optional()},
      {"kvkk_consent_acknowledged", Schema::literal(true, std::string(KVKK_CONSENT_ACK_MESSAGE))},
      {"kvkk_consent_doc_url", address(2048).optional()},
      {"metadata", anyObjectSchema().optional()},
  });
  return s;
}

const Schema& updateMukellefBodySchema() {
  static const Schema s =
      atLeastOne(createMukellefBodySchema().omit({"tax_id", "kvkk_consent_acknowledged"}).partial().strict());
  return s;
}

const Schema& listMukellefsQuerySchema() {
  static const Schema s = Schema::object({
      {"musavir_id", id().optional()},
      {"mukellef_type", mukellefTypeSchema().optional()},
      {"active", Schema::enumOf({"true", "false"}).optional()},
      {"limit", queryInteger(Schema::integer().min(1).max(100)).optional()},
      {"cursor", text(1, 512).optional()},
  });
  return s;
}

const Schema& mukellefSchema() {
  static const Schema s = Schema::object({
      {"id", id()},
      {"musavir_id", id()},
      {"account_id", id()},
      {"tax_id", Schema::string()},
      {"legal_name", Schema::string()},
      {"trade_name", Schema::string().nullable()},
      {"mukellef_type", mukellefTypeSchema()},
      {"contact_email", Schema::string().nullable()},
      {"contact_phone", Schema::string().nullable()},
      {"address", Schema::string().nullable()},
      {"active_from", isoDateSchema()},
      {"active_until", isoDateSchema().nullable()},
      {"storage_used_bytes", bigCountSchema()},
      {"storage_backend_id", id().nullable()},
      {"kvkk_consent_doc_url", Schema::string().nullable()},
      {"kvkk_consent_at", stamp().nullable()},
      {"identity_verification_status", Schema::enumOf(IDENTITY_VERIFICATION_STATUSES)},
      {"identity_verified_by", Schema::enumOf(IDENTITY_VERIFIERS).nullable()},
      {"identity_verified_at", stamp().nullable()},
      {"identity_provider_data", anyObjectSchema().nullable()},
      {"metadata", anyObjectSchema().nullable()},
      {"created_at", stamp()},
      {"updated_at", stamp()},
  });
  return s;
}

const Schema& listMukellefsResponseSchema() {
  static const Schema s = Schema::object({
      {"data", Schema::array(mukellefSchema())},
      {"next_cursor", Schema::string().nullable().optional()},
  });
  return s;
}

// ---- Audit share ----

const Schema& createAuditShareBodySchema() {
  static const Schema s = Schema::object({
      {"mukellef_id", id()},
      {"period_start", dateInputSchema()},
      {"period_end", dateInputSchema()},
      {"document_types", Schema::array(text(1, 50)).min(1).max(20)},
      {"auditor_email", emailSchema()},
      {"auditor_phone", Schema::string().pattern(R"(^\+?[0-9]{10,15}$)", std::string(PHONE_MESSAGE))},
      {"auditor_name", text(1, 200).optional()},
      {"valid_for_days", Schema::integer().min(1).max(30)},
      {"include_audit_trail", Schema::boolean().optional()},
  });
  return s;
}

const Schema& verifyAuditShareBodySchema() {
  static const Schema s = Schema::object({
      {"share_token", text(32, 256)},
      {"sms_code", Schema::string().pattern("^[0-9]{6}$", std::string(TOTP_CODE_MESSAGE))},
  });
  return s;
}

const Schema& auditShareManifestQuerySchema() {
  static const Schema s = Schema::object({{"share_token", text(32, 256)}});
  return s;
}

const Schema& auditShareSchema() {
  static const Schema s = Schema::object({
      {"id", id()},
      {"account_id", id()},
      {"created_by_user_id", id()},
      {"mukellef_id", id()},
      {"period_start", isoDateSchema()},
      {"period_end", isoDateSchema()},
      {"document_types", Schema::array(Schema::string())},
      {"auditor_email", Schema::string()},
      {"auditor_phone", Schema::string()},
      {"auditor_name", Schema::string().nullable()},
      {"valid_from", stamp()},
      {"valid_until", stamp()},
      {"revoked_at", stamp().nullable()},
      {"access_count", Schema::integer().min(0)},
      {"last_accessed_at", stamp().nullable()},
      {"share_url", urlSchema().optional()},
      {"created_at", stamp()},
      {"updated_at", stamp()},
  });
  return s;
}

const Schema& auditShareAccessLogEntrySchema() {
  static const Schema s = Schema::object({
      {"accessed_at", stamp()},
      {"ip", Schema::string().nullable()},
      {"user_agent", Schema::string().nullable()},
      {"blob_id", Schema::string().nullable()},
      {"action", Schema::enumOf(AUDIT_SHARE_ACCESS_ACTIONS)},
  });
  return s;
}

const Schema& listAuditSharesResponseSchema() {
  static const Schema s = Schema::object({{"data", Schema::array(auditShareSchema())}});
  return s;
}

const Schema& listAuditShareAccessLogResponseSchema() {
  static const Schema s = Schema::object({{"data", Schema::array(auditShareAccessLogEntrySchema())}});
  return s;
}

// ---- Personal-data requests ----

const Schema& kvkkRequestTypeSchema() {
  static const Schema s = Schema::enumOf(KVKK_REQUEST_TYPES);
  return s;
}

const Schema& kvkkRequestStatusSchema() {
  static const Schema s = Schema::enumOf(KVKK_REQUEST_STATUSES);
  return s;
}

const Schema& kvkkRequestScopeSchema() {
  // target must be one of the scope targets. The refinement then checks that the members that
  // target needs are present.
  static const Schema s =
      Schema::object({
                         {"target", Schema::enumOf(KVKK_SCOPE_TARGETS)},
                         {"mukellef_ids", Schema::array(id()).max(1000).optional()},
                         {"period_start", dateInputSchema().optional()},
                         {"period_end", dateInputSchema().optional()},
                         {"document_types", Schema::array(text(1, 50)).optional()},
                     })
          .refine(
              [](const json& scope) {
                // at is safe here because the shape check has already required "target" and made
                // it a member of the enum.
                const auto& target = scope.at("target");
                // "mukellefs" needs a non-empty id list. A missing list and [] both fail with the
                // scope message.
                if (target == "mukellefs") return scope.contains("mukellef_ids") && !scope["mukellef_ids"].empty();
                // "period" needs both dates. Sending only period_start fails.
                if (target == "period") return scope.contains("period_start") && scope.contains("period_end");
                // "account" needs no extra members, and it is the only other target the enum
                // allows.
                return true;
              },
              std::string(KVKK_SCOPE_MESSAGE));
  return s;
}

const Schema& createKvkkRequestBodySchema() {
  static const Schema s = Schema::object({
      {"request_type", kvkkRequestTypeSchema()},
      {"scope", kvkkRequestScopeSchema()},
      {"acknowledgement", Schema::literal(true, std::string(KVKK_ACK_MESSAGE))},
      {"reason", textUpTo(2000).optional()},
  });
  return s;
}

const Schema& cancelKvkkRequestBodySchema() {
  // Every member is optional and there is no atLeastOne, so an empty body cancels without a
  // reason.
  static const Schema s = Schema::object({{"reason", textUpTo(2000).optional()}});
  return s;
}

const Schema& kvkkRequestSchema() {
  static const Schema s = Schema::object({
      {"id", id()},
      {"account_id", id()},
      {"request_type", kvkkRequestTypeSchema()},
      {"requested_by_user_id", id()},
      {"status", kvkkRequestStatusSchema()},
      {"scope", anyObjectSchema()},
      {"requested_at", stamp()},
      {"cooldown_until", stamp().nullable()},
      {"completed_at", stamp().nullable()},
      {"certificate_url", Schema::string().nullable()},
      {"rejection_reason", Schema::string().nullable()},
      {"metadata", anyObjectSchema().nullable()},
      {"created_at", stamp()},
      {"updated_at", stamp()},
  });
  return s;
}

const Schema& listKvkkRequestsResponseSchema() {
  static const Schema s = Schema::object({{"data", Schema::array(kvkkRequestSchema())}});
  return s;
}

// ---- Client transfer ----

const Schema& transferStatusSchema() {
  static const Schema s = Schema::enumOf(TRANSFER_STATUSES);
  return s;
}

const Schema& createTransferBodySchema() {
  // Exactly two years from 1900 to 2200, with its own length message.
  static const Schema yearRange =
      Schema::array(Schema::integer().min(1900).max(2200))
          .length(2, "Yıl aralığı iki yıldan oluşmalı")
          .refine([](const json& range) { return range[0].get<std::int64_t>() <= range[1].get<std::int64_t>(); },
                  std::string(YEAR_RANGE_MESSAGE));
  static const Schema s = Schema::object({
      {"target_musavir_email", emailSchema()},
      {"document_year_range", yearRange.optional()},
      {"acknowledgement", Schema::literal(true, std::string(TRANSFER_ACK_MESSAGE))},
      {"note", textUpTo(2000).optional()},
      {"consent_proof_hash", digestSchema().optional()},
      {"consent_proof_path", text(1, 500).optional()},
  });
  return s;
}

const Schema& acceptTransferBodySchema() {
  static const Schema s = Schema::object({
      {"acknowledgement", Schema::literal(true, std::string(TRANSFER_ACK_MESSAGE))},
      {"signature", text(1, 512).optional()},
  });
  return s;
}

const Schema& completeTransferBodySchema() {
  static const Schema s = Schema::object({
      {"manifest_hash", digestSchema()},
      {"manifest_signature", text(1, 2048)},
  });
  return s;
}

const Schema& transferSchema() {
  static const Schema s = Schema::object({
      {"id", id()},
      {"mukellef_id", id()},
      {"source_musavir_id", id()},
      {"target_musavir_email", Schema::string()},
      {"target_musavir_id", id().nullable()},
      {"status", transferStatusSchema()},
      {"manifest_url", Schema::string().nullable()},
      {"manifest_hash", digestSchema().nullable()},
      {"initiated_at", stamp()},
      {"accepted_at", stamp().nullable()},
      {"completed_at", stamp().nullable()},
      {"metadata", anyObjectSchema().nullable()},
      {"created_at", stamp()},
      {"updated_at", stamp()},
  });
  return s;
}

const Schema& listTransfersResponseSchema() {
  static const Schema s = Schema::object({{"data", Schema::array(transferSchema())}});
  return s;
}

// ---- Account ----

const Schema& localeSchema() {
  // All three rules share one message, so any failure reads the same.
  static const Schema s = Schema::string()
                              .min(2, std::string(LOCALE_MESSAGE))
                              .max(10, std::string(LOCALE_MESSAGE))
                              .pattern("^[a-z]{2}(-[A-Z]{2})?$", std::string(LOCALE_MESSAGE));
  return s;
}

const Schema& accountSchema() {
  static const Schema s = Schema::object({
      {"id", id()},
      {"account_type", Schema::enumOf(ACCOUNT_TYPES)},
      {"density_mode", Schema::enumOf(DENSITY_MODES)},
      {"locale", localeSchema()},
      {"display_name", Schema::string()},
      {"default_storage_backend_id", id().nullable()},
      {"byos_allowed", Schema::boolean()},
      {"kvkk_consent_version", Schema::string().nullable()},
      {"kvkk_consent_at", Schema::string().nullable()},
      {"created_at", stamp()},
      {"updated_at", stamp()},
  });
  return s;
}

const Schema& kvkkConsentSchema() {
  static const Schema s = Schema::object({
      {"given", Schema::literal(true, std::string(KVKK_CONSENT_MESSAGE))},
      {"version", text(1, 20)},
      {"consented_at", dateInputSchema().optional()},
  });
  return s;
}

const Schema& marketingConsentSchema() {
  static const Schema s = Schema::object({
      {"given", Schema::boolean()},
      {"channel", Schema::enumOf(MARKETING_CHANNELS).optional()},
  });
  return s;
}

const Schema& updateAccountBodySchema() {
  // The members are already optional, so partial is not needed. atLeastOne refuses an empty body.
  static const Schema s = atLeastOne(Schema::object({
      {"display_name", text(1, 200).optional()},
      {"density_mode", Schema::enumOf(DENSITY_MODES).optional()},
      {"locale", localeSchema().optional()},
  }));
  return s;
}

// ---- User preferences ----

const json& defaultUserPreferences() {
  // The schema below has no defaults, so these values are a separate constant and are not filled
  // in by parse.
  static const json value = {
      {"notifications", {{"email", true}, {"sms", false}, {"weekly_digest", true}}},
      {"ui", {{"density", "comfort"}, {"theme", "system"}}},
  };
  return value;
}

const Schema& userPreferencesSchema() {
  // Strict at all three levels, so an unknown top-level member, an unknown notifications key and
  // an unknown ui key are each refused. Both groups may be left out.
  static const Schema s = Schema::object({
                                             {"notifications", Schema::object({
                                                                                  {"email", Schema::boolean().optional()},
                                                                                  {"sms", Schema::boolean().optional()},
                                                                                  {"weekly_digest", Schema::boolean().optional()},
                                                                              })
                                                                   .strict()
                                                                   .optional()},
                                             {"ui", Schema::object({
                                                                       {"density", Schema::enumOf(DENSITY_MODES).optional()},
                                                                       {"theme", Schema::enumOf(UI_THEMES).optional()},
                                                                   })
                                                        .strict()
                                                        .optional()},
                                         })
                              .strict();
  return s;
}

const Schema& userPreferencesResponseSchema() {
  static const Schema s = dataOf(userPreferencesSchema());
  return s;
}

// ---- Account deletion ----

const Schema& accountDeletionStatusSchema() {
  static const Schema s = Schema::enumOf(ACCOUNT_DELETION_STATUSES);
  return s;
}

const Schema& accountDeleteRequestBodySchema() {
  static const Schema s = Schema::object({
      {"password", Schema::string().min(1, "Parola gerekli").max(255, "Parola çok uzun").requiredMessage("Parola gerekli")},
      {"reason", textUpTo(500).optional()},
  });
  return s;
}

const Schema& accountDeleteRequestResponseSchema() {
  // Each deletion reply wraps a single object under "data", and each has its own set of timestamps
  // for its step.
  static const Schema s = dataOf(Schema::object({
      {"id", id()},
      {"status", accountDeletionStatusSchema()},
      {"requested_at", stamp()},
      {"email_sent", Schema::boolean()},
  }));
  return s;
}

const Schema& accountDeleteConfirmBodySchema() {
  static const Schema s = Schema::object({{"token", text(20, 128)}});
  return s;
}

const Schema& accountDeleteConfirmResponseSchema() {
  static const Schema s = dataOf(Schema::object({
      {"id", id()},
      {"status", accountDeletionStatusSchema()},
      {"confirmed_at", stamp()},
      {"scheduled_for", stamp()},
  }));
  return s;
}

const Schema& accountDeleteCancelResponseSchema() {
  static const Schema s = dataOf(Schema::object({
      {"id", id()},
      {"status", accountDeletionStatusSchema()},
      {"canceled_at", stamp()},
  }));
  return s;
}

const Schema& accountDeletionCurrentResponseSchema() {
  static const Schema s = dataOf(Schema::object({
                                                    {"id", id()},
                                                    {"status", accountDeletionStatusSchema()},
                                                    {"requested_at", stamp()},
                                                    {"confirmed_at", stamp().nullable()},
                                                    {"scheduled_for", stamp().nullable()},
                                                    {"canceled_at", stamp().nullable()},
                                                    {"rejection_reason", Schema::string().nullable()},
                                                })
                                     .nullable());
  return s;
}

}  // namespace zelvora::records
