// Checking request bodies and query strings against the client's own record
// declarations (records/): a failure is 400 VALIDATION_ERROR whose message is
// the validator's description and whose details list each broken rule.
#pragma once

#include <expected>
#include <initializer_list>
#include <string_view>

#include <nlohmann/json.hpp>

#include "records/schema.h"
#include "service/http/api_error.h"
#include "service/http/router.h"

namespace zelvora::service {

std::expected<nlohmann::json, ApiError> validate(const records::Schema& schema, const nlohmann::json& value);

// The request's JSON body, parsed and validated (defaults filled in, unknown
// members dropped or refused as the record says).
std::expected<nlohmann::json, ApiError> validBody(const RequestContext& ctx, const records::Schema& schema);

// How a query parameter's text is read before validation.
enum class QueryKind { Text, Integer, Boolean };
struct QueryField {
  std::string_view name;
  QueryKind kind;
};

// The query string as a JSON object: each listed parameter present in the
// request, integers and booleans read from their text ("50", "true"); a text
// that does not read as its kind stays a text, so the record refuses it.
// Parameters that are not listed are ignored.
nlohmann::json queryObject(const RequestContext& ctx, std::initializer_list<QueryField> fields);

std::expected<nlohmann::json, ApiError> validQuery(const RequestContext& ctx, const records::Schema& schema,
                                                  std::initializer_list<QueryField> fields);

// An integer member of a validated query, or the fallback when absent.
std::int64_t intMember(const nlohmann::json& object, const char* name, std::int64_t fallback);

// A VALIDATION_ERROR for one member, for rules the service checks beyond the
// record (an unknown time zone, a cron expression that cannot be parsed).
ApiError memberError(std::string_view path, std::string_view message);

}  // namespace zelvora::service
