// The wider records of an accounting office that the service exchanges: the
// office's account, the accountant's profile (musavir), taxpayer clients
// (mukellef), audit shares, personal-data requests under KVKK, client
// transfers, user preferences and self-service account deletion. Request
// bodies refuse to send a value that breaks a bound, with the message given;
// records validate replies. Service records are snake case.
//
// Thread safety: schemas are built once and immutable; call from any thread.
#pragma once

#include <array>
#include <string_view>

#include <nlohmann/json.hpp>

#include "records/schema.h"

namespace zelvora::records {

// An enumeration value and the catalogue key of its label.
struct EnumLabel {
  std::string_view value;
  std::string_view labelKey;
};

// ---- Accountant profile (musavir) ----
inline constexpr std::array<std::string_view, 3> MUSAVIR_TITLES = {"SMMM", "YMM", "serbest_muhasebeci"};
inline constexpr std::array<EnumLabel, 3> MUSAVIR_TITLE_LABELS = {{{"SMMM", "musavir.titles.smmm"},
                                                                   {"YMM", "musavir.titles.ymm"},
                                                                   {"serbest_muhasebeci",
                                                                    "musavir.titles.serbestMuhasebeci"}}};
const Schema& musavirTitleSchema();
const Schema& createMusavirBodySchema();
const Schema& updateMusavirBodySchema();
const Schema& musavirSchema();

// ---- Taxpayer client (mukellef) ----
inline constexpr std::array<std::string_view, 8> MUKELLEF_TYPES = {
    "gercek_kisi", "sermaye_sirketi", "sahis_sirketi", "kollektif", "komandit", "kooperatif", "dernek", "vakif"};
inline constexpr std::array<EnumLabel, 8> MUKELLEF_TYPE_LABELS = {{
    {"gercek_kisi", "mukellef.types.gercekKisi"},
    {"sermaye_sirketi", "mukellef.types.sermayeSirketi"},
    {"sahis_sirketi", "mukellef.types.sahisSirketi"},
    {"kollektif", "mukellef.types.kollektif"},
    {"komandit", "mukellef.types.komandit"},
    {"kooperatif", "mukellef.types.kooperatif"},
    {"dernek", "mukellef.types.dernek"},
    {"vakif", "mukellef.types.vakif"},
}};
inline constexpr std::array<std::string_view, 4> IDENTITY_VERIFICATION_STATUSES = {"verified", "unverified",
                                                                                   "skipped", "failed"};
inline constexpr std::array<std::string_view, 2> IDENTITY_VERIFIERS = {"bien", "manual"};
inline constexpr std::string_view TAX_ID_FORM_MESSAGE = "VKN 10 hane veya TCKN 11 hane (sadece rakam) olmalı";
inline constexpr std::string_view TAX_ID_CHECKSUM_MESSAGE =
    "VKN/TCKN checksum doğrulamasından geçemedi (yanlış kontrol hanesi veya geçersiz numara)";
inline constexpr std::string_view KVKK_CONSENT_ACK_MESSAGE = "Mükelleften KVKK rızası alındığı onaylanmalı";

const Schema& mukellefTypeSchema();
const Schema& taxIdSchema();
const Schema& createMukellefBodySchema();
// The create fields except tax_id and kvkk_consent_acknowledged, any non-empty
// subset; strict (tax_id is refused, not dropped).
const Schema& updateMukellefBodySchema();
const Schema& listMukellefsQuerySchema();
const Schema& mukellefSchema();
// {data, next_cursor (optional, text or null)}.
const Schema& listMukellefsResponseSchema();

// ---- Audit share ----
inline constexpr std::array<std::string_view, 4> AUDIT_SHARE_DOCUMENT_TYPES = {"e-defter", "e-fatura",
                                                                               "beyanname", "berat"};
inline constexpr std::array<std::string_view, 3> AUDIT_SHARE_ACCESS_ACTIONS = {"verified", "manifest_listed",
                                                                               "blob_downloaded"};
inline constexpr std::string_view PHONE_MESSAGE = "Geçerli bir telefon numarası girin";
const Schema& createAuditShareBodySchema();
// The auditor's verification: {share_token (32..256), sms_code (six digits)}.
const Schema& verifyAuditShareBodySchema();
// {share_token}.
const Schema& auditShareManifestQuerySchema();
const Schema& auditShareSchema();
const Schema& auditShareAccessLogEntrySchema();
const Schema& listAuditSharesResponseSchema();
const Schema& listAuditShareAccessLogResponseSchema();

// ---- Personal-data requests (KVKK) ----
inline constexpr std::array<std::string_view, 4> KVKK_REQUEST_TYPES = {"deletion", "data_export",
                                                                       "rectification", "access"};
inline constexpr std::array<std::string_view, 5> KVKK_REQUEST_STATUSES = {"pending", "processing", "completed",
                                                                          "rejected", "cancelled"};
inline constexpr std::array<EnumLabel, 5> KVKK_REQUEST_STATUS_LABELS = {{
    {"pending", "kvkk.statuses.pending"},
    {"processing", "kvkk.statuses.processing"},
    {"completed", "kvkk.statuses.completed"},
    {"rejected", "kvkk.statuses.rejected"},
    {"cancelled", "kvkk.statuses.cancelled"},
}};
inline constexpr std::array<std::string_view, 3> KVKK_SCOPE_TARGETS = {"account", "mukellefs", "period"};
inline constexpr std::string_view KVKK_SCOPE_MESSAGE = "Kapsam alanları seçilen target ile uyumlu olmalı";
inline constexpr std::string_view KVKK_ACK_MESSAGE = "Talep şartlarını okuduğunuz onaylanmalı";
const Schema& kvkkRequestTypeSchema();
const Schema& kvkkRequestStatusSchema();
const Schema& kvkkRequestScopeSchema();
const Schema& createKvkkRequestBodySchema();
const Schema& cancelKvkkRequestBodySchema();
const Schema& kvkkRequestSchema();
const Schema& listKvkkRequestsResponseSchema();

// ---- Client transfer ----
inline constexpr std::array<std::string_view, 6> TRANSFER_STATUSES = {"pending",   "accepted", "in_progress",
                                                                      "completed", "rejected", "cancelled"};
inline constexpr std::array<EnumLabel, 6> TRANSFER_STATUS_LABELS = {{
    {"pending", "transfer.statuses.pending"},
    {"accepted", "transfer.statuses.accepted"},
    {"in_progress", "transfer.statuses.inProgress"},
    {"completed", "transfer.statuses.completed"},
    {"rejected", "transfer.statuses.rejected"},
    {"cancelled", "transfer.statuses.cancelled"},
}};
inline constexpr std::string_view YEAR_RANGE_MESSAGE = "Başlangıç yılı bitiş yılından büyük olamaz";
inline constexpr std::string_view TRANSFER_ACK_MESSAGE = "Devir koşullarını okuduğunuz onaylanmalı";
const Schema& transferStatusSchema();
const Schema& createTransferBodySchema();
const Schema& acceptTransferBodySchema();
const Schema& completeTransferBodySchema();
const Schema& transferSchema();
const Schema& listTransfersResponseSchema();

// ---- Account ----
inline constexpr std::string_view LOCALE_MESSAGE = "Locale ör. tr, en, tr-TR formatında olmalı";
inline constexpr std::string_view KVKK_CONSENT_MESSAGE = "KVKK aydınlatma metnini onaylamalısınız";
inline constexpr std::array<std::string_view, 3> MARKETING_CHANNELS = {"email", "sms", "push"};
const Schema& localeSchema();
const Schema& accountSchema();
const Schema& kvkkConsentSchema();
const Schema& marketingConsentSchema();
const Schema& updateAccountBodySchema();

// ---- User preferences ----
inline constexpr std::array<std::string_view, 3> UI_THEMES = {"light", "dark", "system"};
// DEFAULT_USER_PREFERENCES: {notifications: {email: true, sms: false,
// weekly_digest: true}, ui: {density: "comfort", theme: "system"}}.
const nlohmann::json& defaultUserPreferences();
// Strict at every level; every member optional (the body of the PUT call).
const Schema& userPreferencesSchema();
// {data: preferences}.
const Schema& userPreferencesResponseSchema();

// ---- Account deletion ----
// "canceled" with one "l", as the service writes it.
inline constexpr std::array<std::string_view, 5> ACCOUNT_DELETION_STATUSES = {"pending_email", "confirmed",
                                                                              "canceled", "rejected",
                                                                              "completed"};
const Schema& accountDeletionStatusSchema();
const Schema& accountDeleteRequestBodySchema();
const Schema& accountDeleteRequestResponseSchema();
const Schema& accountDeleteConfirmBodySchema();
const Schema& accountDeleteConfirmResponseSchema();
const Schema& accountDeleteCancelResponseSchema();
// {data: null | {id, status, requested_at, confirmed_at, scheduled_for,
// canceled_at, rejection_reason}}.
const Schema& accountDeletionCurrentResponseSchema();

}  // namespace zelvora::records
