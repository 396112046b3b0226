// Schema: a small declarative validator over nlohmann::json, used to declare
// every record and body that the client and the development service exchange.
//
// A Schema describes one JSON shape (string, integer, object, union …) with its
// bounds and messages. `parse` checks a value against it and gives back the
// validated value: defaults filled in, members that a stripping object does not
// list dropped, transforms applied. A failure lists every broken rule as an
// Issue with the path of the member ("schedule.window.from", "sources[1].kind",
// "" for the value itself) and a message; `ValidationError::description()`
// renders them as one text (the text that API_RESPONSE_INVALID carries).
//
// Building: start from a shape (`Schema::string()`, `Schema::object({...})`)
// and refine it with the chained methods below. Every method returns a new
// Schema and leaves its receiver untouched, so building blocks can be shared:
//
//   const Schema name = Schema::string().min(1).max(200);
//   const Schema body = Schema::object({
//       {"name", name},
//       {"enabled", Schema::boolean().withDefault(true)},
//       {"note", Schema::string().max(500).nullable().optional()},
//   }).strict();
//
// Objects come in three modes: strip (the default: unknown members are dropped
// from the result), strict (an unknown member is an error) and open (unknown
// members are kept unchanged, as for kopia's output records).
//
// Presence inside an object: a member is required unless its schema is
// `optional()` or has a default. `nullable()` accepts null as a value. An
// absent member with a default is filled in; an absent optional member stays
// absent (it is never turned into null or an empty text).
//
// Texts are measured in characters (Unicode code points of the UTF-8 text), not
// bytes, so "ş" counts as one.
//
// Thread safety: a Schema is an immutable value holding a shared pointer to an
// immutable node; copies and `parse` may be used from any number of threads at
// once. Predicates and transforms handed to `refine`/`check`/`transform` must be
// pure (they are called concurrently).
#pragma once

#include <array>
#include <cstddef>
#include <expected>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace zelvora::records {

// One broken rule: where (dotted path with [index] for array items, "" for the
// value itself) and why.
struct Issue {
  std::string path;
  std::string message;
};

struct ValidationError {
  std::vector<Issue> issues;
  // "path: message" for each issue, joined with "; " ("message" alone for the
  // root). Never empty for a failed parse.
  std::string description() const;
};

namespace detail {
struct Node;
}

struct Member;

class Schema {
 public:
  // ---- Shapes -------------------------------------------------------------
  // Any JSON value (including null).
  static Schema any();
  // A JSON string.
  static Schema string();
  // A whole number. A JSON number with no fractional part (2.0) counts and is
  // given back as an integer.
  static Schema integer();
  // Any JSON number.
  static Schema number();
  static Schema boolean();
  // Exactly this value; `message` replaces the default mismatch message.
  static Schema literal(nlohmann::json value, std::string message = {});
  // One of these texts; `message` replaces the default mismatch message.
  static Schema enumOf(std::vector<std::string> values, std::string message = {});
  template <std::size_t N>
  static Schema enumOf(const std::array<std::string_view, N>& values, std::string message = {}) {
    return enumOf(std::vector<std::string>(values.begin(), values.end()), std::move(message));
  }
  // An array whose every item matches `item`.
  static Schema array(const Schema& item);
  // An object used as a map: any member names, every value matches `value`.
  static Schema map(const Schema& value);
  // An object with the listed members, in strip mode.
  static Schema object(std::vector<Member> members);
  // The first option that accepts the value wins and gives the result. When
  // none does, the issues of the option that came closest are reported.
  static Schema unionOf(std::vector<Schema> options);

  // ---- Bounds ---------------------------------------------------------------
  // Strings: length in characters; arrays: number of items; integers and
  // numbers: the value (inclusive). An empty message picks the default text.
  Schema min(double bound, std::string message = {}) const;
  Schema max(double bound, std::string message = {}) const;
  // Strings and arrays: exactly this length.
  Schema length(std::size_t exact, std::string message = {}) const;
  // Strings: must match the (ECMAScript-style) regular expression as a whole
  // text. Matching runs with a complexity limit; a text that exceeds it counts
  // as not matching.
  Schema pattern(std::string regex, std::string message, bool ignoreCase = false) const;
  // Strings: must satisfy the predicate.
  Schema check(std::function<bool(std::string_view)> predicate, std::string message) const;

  // ---- Object modes and shape helpers ----------------------------------------
  Schema strict() const;
  Schema strip() const;
  Schema open() const;
  // Adds (or replaces) members.
  Schema extend(std::vector<Member> members) const;
  // Every member optional, with its default removed (an update body: what is
  // left out is not sent). Nested objects are unchanged.
  Schema partial() const;
  // Without the named members.
  Schema omit(std::initializer_list<std::string_view> names) const;
  // The schema of one member, or nullptr when the object has no such member.
  const Schema* member(std::string_view name) const;

  // ---- Presence ---------------------------------------------------------------
  Schema optional() const;
  Schema nullable() const;
  // Optional, and filled in with `value` when absent.
  Schema withDefault(nlohmann::json value) const;
  // Message used when this member is absent (default: "Zorunlu alan").
  Schema requiredMessage(std::string message) const;

  bool isOptional() const;
  bool isNullable() const;

  // ---- Refinements and transforms -----------------------------------------------
  // Runs after the value itself was accepted (its own rules, members and
  // items); fails with `message` at `path` (relative to this value, "" for the
  // value itself) when the predicate gives false.
  Schema refine(std::function<bool(const nlohmann::json&)> predicate, std::string message,
                std::string path = {}) const;
  // Rewrites the value after it was accepted (and before refinements of a
  // schema built on top of this one). Runs before the shape check when
  // `beforeCheck` is true (coercions: a number to a text, a date to ISO text);
  // a coercion that cannot make sense of the input should return it unchanged
  // and let the check fail.
  Schema transform(std::function<nlohmann::json(const nlohmann::json&)> fn,
                   bool beforeCheck = false) const;

  // ---- Use -------------------------------------------------------------------
  std::expected<nlohmann::json, ValidationError> parse(const nlohmann::json& input) const;
  bool accepts(const nlohmann::json& input) const { return parse(input).has_value(); }

  // Copies share the node. There is no move: a moved-from schema would hold
  // no node, and copying a shared pointer costs next to nothing.
  Schema(const Schema&) = default;
  Schema& operator=(const Schema&) = default;
  ~Schema() = default;

  // Internal: the node this schema stands for.
  const detail::Node& node() const { return *node_; }

 private:
  explicit Schema(std::shared_ptr<const detail::Node> node) : node_(std::move(node)) {}
  Schema with(const std::function<void(detail::Node&)>& edit) const;
  std::shared_ptr<const detail::Node> node_;
};

// A member of an object schema: its name and the schema of its value.
struct Member {
  std::string name;
  Schema schema;
};

}  // namespace zelvora::records
