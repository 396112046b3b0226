#include "records/service_records.h"

namespace zelvora::records {

// Accepts anything until the record is declared.
const Schema& musavirTitleSchema() { static const Schema s = Schema::any(); return s; }
const Schema& createMusavirBodySchema() { static const Schema s = Schema::any(); return s; }
const Schema& updateMusavirBodySchema() { static const Schema s = Schema::any(); return s; }
const Schema& musavirSchema() { static const Schema s = Schema::any(); return s; }
const Schema& mukellefTypeSchema() { static const Schema s = Schema::any(); return s; }
const Schema& taxIdSchema() { static const Schema s = Schema::any(); return s; }
const Schema& createMukellefBodySchema() { static const Schema s = Schema::any(); return s; }
const Schema& updateMukellefBodySchema() { static const Schema s = Schema::any(); return s; }
const Schema& listMukellefsQuerySchema() { static const Schema s = Schema::any(); return s; }
const Schema& mukellefSchema() { static const Schema s = Schema::any(); return s; }
const Schema& listMukellefsResponseSchema() { static const Schema s = Schema::any(); return s; }
const Schema& createAuditShareBodySchema() { static const Schema s = Schema::any(); return s; }
const Schema& verifyAuditShareBodySchema() { static const Schema s = Schema::any(); return s; }
const Schema& auditShareManifestQuerySchema() { static const Schema s = Schema::any(); return s; }
const Schema& auditShareSchema() { static const Schema s = Schema::any(); return s; }
const Schema& auditShareAccessLogEntrySchema() { static const Schema s = Schema::any(); return s; }
const Schema& listAuditSharesResponseSchema() { static const Schema s = Schema::any(); return s; }
const Schema& listAuditShareAccessLogResponseSchema() { static const Schema s = Schema::any(); return s; }
const Schema& kvkkRequestTypeSchema() { static const Schema s = Schema::any(); return s; }
const Schema& kvkkRequestStatusSchema() { static const Schema s = Schema::any(); return s; }
const Schema& kvkkRequestScopeSchema() { static const Schema s = Schema::any(); return s; }
const Schema& createKvkkRequestBodySchema() { static const Schema s = Schema::any(); return s; }
const Schema& cancelKvkkRequestBodySchema() { static const Schema s = Schema::any(); return s; }
const Schema& kvkkRequestSchema() { static const Schema s = Schema::any(); return s; }
const Schema& listKvkkRequestsResponseSchema() { static const Schema s = Schema::any(); return s; }
const Schema& transferStatusSchema() { static const Schema s = Schema::any(); return s; }
const Schema& createTransferBodySchema() { static const Schema s = Schema::any(); return s; }
const Schema& acceptTransferBodySchema() { static const Schema s = Schema::any(); return s; }
const Schema& completeTransferBodySchema() { static const Schema s = Schema::any(); return s; }
const Schema& transferSchema() { static const Schema s = Schema::any(); return s; }
const Schema& listTransfersResponseSchema() { static const Schema s = Schema::any(); return s; }
const Schema& localeSchema() { static const Schema s = Schema::any(); return s; }
const Schema& accountSchema() { static const Schema s = Schema::any(); return s; }
const Schema& kvkkConsentSchema() { static const Schema s = Schema::any(); return s; }
const Schema& marketingConsentSchema() { static const Schema s = Schema::any(); return s; }
const Schema& updateAccountBodySchema() { static const Schema s = Schema::any(); return s; }
const Schema& userPreferencesSchema() { static const Schema s = Schema::any(); return s; }
const Schema& userPreferencesResponseSchema() { static const Schema s = Schema::any(); return s; }
const Schema& accountDeletionStatusSchema() { static const Schema s = Schema::any(); return s; }
const Schema& accountDeleteRequestBodySchema() { static const Schema s = Schema::any(); return s; }
const Schema& accountDeleteRequestResponseSchema() { static const Schema s = Schema::any(); return s; }
const Schema& accountDeleteConfirmBodySchema() { static const Schema s = Schema::any(); return s; }
const Schema& accountDeleteConfirmResponseSchema() { static const Schema s = Schema::any(); return s; }
const Schema& accountDeleteCancelResponseSchema() { static const Schema s = Schema::any(); return s; }
const Schema& accountDeletionCurrentResponseSchema() { static const Schema s = Schema::any(); return s; }

}  // namespace zelvora::records
