// Shared forms of the service's records: identifiers, digests, byte counts,
// e-mail addresses, time stamps and dates. Every area header builds on these.
//
// Thread safety: every function returns a reference to a schema built once on
// first use (thread-safe static); schemas are immutable.
#pragma once

#include <cstdint>
#include <string_view>

#include "records/schema.h"

namespace zelvora::records {

inline constexpr std::string_view PREFIXED_ID_MESSAGE = "Geçersiz ID — prefix_ULID biçiminde olmalı";
inline constexpr std::string_view AT_LEAST_ONE_FIELD_MESSAGE = "En az bir alan güncellenmeli";
inline constexpr std::size_t EMAIL_MAX_LENGTH = 254;

// A lower-case prefix, "_", and 26 characters of Crockford base32
// ("acc_01HZX…"); message PREFIXED_ID_MESSAGE.
const Schema& prefixedIdSchema();
// Any text of 1 to 64 characters (job and run identifiers).
const Schema& looseIdSchema();
// 64 lower-case hexadecimal characters (SHA-256).
const Schema& digestSchema();
// The largest whole number the page's numbers hold exactly (2^53 - 1).
inline constexpr std::int64_t MAX_SAFE_INTEGER = 9'007'199'254'740'991;
// A whole number from 0 to MAX_SAFE_INTEGER (counts, durations and sizes sent
// as JSON numbers), so that no value wraps when the service stores it.
const Schema& countSchema();
// A text of one or more decimal digits (byte counts of any size).
const Schema& bigCountSchema();
// A non-negative whole number of any size given as a JSON number or a text of
// decimal digits; given back as a text of decimal digits.
const Schema& bigCountInputSchema();
// An e-mail address of at most 254 characters (the sign-in rule).
const Schema& emailSchema();
// An ISO 8601 date-time text ("2026-03-01T10:15:00Z", fraction and offset
// optional).
const Schema& isoTimestampSchema();
// An ISO 8601 date ("2026-03-01") or date-time text.
const Schema& isoDateSchema();
// A date in a request body: an ISO 8601 date or date-time text, or a number of
// milliseconds since 1970; given back as the ISO 8601 UTC text
// "YYYY-MM-DDTHH:MM:SS.sssZ".
const Schema& dateInputSchema();
// An absolute http or https address.
const Schema& urlSchema();
// A JSON object with any members (free key-value data).
const Schema& anyObjectSchema();

// The checks behind the forms, for callers that test a single text.
bool isPrefixedId(std::string_view text);
bool isValidEmail(std::string_view text);
bool isIsoTimestamp(std::string_view text);
bool isIsoDate(std::string_view text);

}  // namespace zelvora::records
