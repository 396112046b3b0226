// Records of restore requests: the request record, the list reply, the answer
// body and the completion body.
//
// Thread safety: schemas are built once and immutable; call from any thread.
#pragma once

#include <array>
#include <string_view>

#include "records/schema.h"

namespace zelvora::records {

// In the order of the status filter.
inline constexpr std::array<std::string_view, 5> RESTORE_REQUEST_STATUSES = {"pending", "accepted", "rejected",
                                                                             "completed", "expired"};
inline constexpr std::array<std::string_view, 2> RESTORE_REQUEST_ANSWERS = {"accepted", "rejected"};
inline constexpr std::size_t RESTORE_REQUEST_NOTES_MAX = 500;

const Schema& restoreRequestStatusSchema();
const Schema& restoreRequestSchema();
// {items, total, limit, offset}.
const Schema& listRestoreRequestsResponseSchema();
// Query of the list: status, limit, offset, all optional.
const Schema& listRestoreRequestsQuerySchema();
// {status: "accepted" | "rejected", notes: text up to 500 or null}.
const Schema& respondRestoreRequestBodySchema();
// {target_dir, files_restored, bytes_restored, duration_ms}, each optional and
// nullable.
const Schema& completeRestoreRequestBodySchema();

}  // namespace zelvora::records
