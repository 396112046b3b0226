/*
 * Turns the record declarations' parse results into API results. `validate` maps a failed parse to
 * a VALIDATION_ERROR whose details carry each issue's path and message. `validBody` and
 * `validQuery` feed it either the JSON body or the object built by `queryObject`. `intMember` and
 * `memberError` serve handlers after validation has run.
 */
#include "service/api/validation.h"

#include <charconv>

namespace zelvora::service {

std::expected<nlohmann::json, ApiError> validate(const records::Schema& schema, const nlohmann::json& value) {
  auto parsed = schema.parse(value);
  // On success the schema's parsed value is returned, not the input, so the caller sees the
  // record's defaults and member handling.
  if (parsed) return std::move(*parsed);
  nlohmann::json issues = nlohmann::json::array();
  for (const auto& issue : parsed.error().issues) {
    issues.push_back({{"path", issue.path}, {"message", issue.message}});
  }
  return std::unexpected(errors::validation(parsed.error().description(), std::move(issues)));
}

std::expected<nlohmann::json, ApiError> validBody(const RequestContext& ctx, const records::Schema& schema) {
  auto body = ctx.jsonBody();
  // A body that fails to parse as JSON returns its own error unchanged and never reaches the
  // schema.
  if (!body) return std::unexpected(body.error());
  return validate(schema, *body);
}

nlohmann::json queryObject(const RequestContext& ctx, std::initializer_list<QueryField> fields) {
  nlohmann::json out = nlohmann::json::object();
  for (const auto& field : fields) {
    const std::string name(field.name);
    auto text = ctx.query(name);
    // Parameters missing from the request are left out of the object rather than set to null.
    if (!text) continue;
    switch (field.kind) {
      case QueryKind::Text:
        out[name] = *text;
        break;
      case QueryKind::Integer: {
        long long value = 0;
        const auto* end = text->data() + text->size();
        const auto [ptr, ec] = std::from_chars(text->data(), end, value);
        // `from_chars` takes no leading '+' and must consume the whole text. So "50" becomes 50
        // and "-3" becomes -3, while "+3" and "12x" stay text for the schema to refuse.
        if (!text->empty() && ec == std::errc() && ptr == end) {
          out[name] = value;
        } else {
          out[name] = *text;
        }
        break;
      }
      case QueryKind::Boolean:
        // Only the exact lowercase words convert; "TRUE" or "1" stay text.
        if (*text == "true") {
          out[name] = true;
        } else if (*text == "false") {
          out[name] = false;
        } else {
          out[name] = *text;
        }
        break;
    }
  }
  return out;
}

std::expected<nlohmann::json, ApiError> validQuery(const RequestContext& ctx, const records::Schema& schema,
                                                  std::initializer_list<QueryField> fields) {
  return validate(schema, queryObject(ctx, fields));
}

std::int64_t intMember(const nlohmann::json& object, const char* name, std::int64_t fallback) {
  const auto it = object.find(name);
  // Only a JSON integer counts; a floating-point number or a text member yields the fallback.
  return it != object.end() && it->is_number_integer() ? it->get<std::int64_t>() : fallback;
}

// The description is "path: message", and the details list holds that single issue.
ApiError memberError(std::string_view path, std::string_view message) {
  const std::string description = std::string(path) + ": " + std::string(message);
  return errors::validation(description, nlohmann::json::array({{{"path", path}, {"message", message}}}));
}

}  // namespace zelvora::service
