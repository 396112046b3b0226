/*
 * Builds JSON schemas as trees of Node values and checks values against them. Every builder
 * allocates a Node, and every chained modifier goes through `with`, which copies the node, edits
 * the copy and wraps it, so a node is never changed once a Schema holds it. `parse` hands the tree
 * to a Parser. Its `run` applies coercions, lets null through for nullable nodes, dispatches on
 * Kind in `checkShape`, then applies refinements and transforms in order. Issues accumulate with
 * dotted and indexed paths instead of stopping at the first failure. Unions try each option in a
 * separate Parser and use each issue's `shape` flag to choose which option's issues to report.
 */
#include "records/schema.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <utility>

#include <boost/regex.hpp>

namespace zelvora::records {

using nlohmann::json;

namespace detail {

// Integer and Number share checkNumber and differ only in the whole-number rule.
enum class Kind { Any, String, Integer, Number, Boolean, Literal, Enum, Array, Map, Object, Union };
// Strip leaves unlisted input members out of the result, Strict reports each one as an issue, and
// Open copies each one unchanged.
enum class ObjectMode { Strip, Strict, Open };

struct Bound {
  double value;
  std::string message;
};

struct StringCheck {
  std::function<bool(std::string_view)> predicate;
  std::string message;
};

// A step after the shape check: a refinement (predicate set) or a transform.
struct Step {
  std::function<bool(const json&)> predicate;
  std::function<json(const json&)> transform;
  std::string message;
  std::string path;
};

struct Node {
  Kind kind = Kind::Any;
  // Presence.
  bool optional = false;
  bool nullable = false;
  // Consulted only by checkObject when the member is absent. A member that is present as null does
  // not get its default.
  std::optional<json> defaultValue;
  std::string requiredMessage;
  // Bounds (strings, arrays, numbers).
  std::optional<Bound> min;
  std::optional<Bound> max;
  // Set only by length(); min() and max() clear it, so a later bound turns an exact length back
  // into a range.
  bool exactLength = false;
  std::vector<StringCheck> checks;
  // Literal and enum.
  json literal;
  std::vector<std::string> enumValues;
  std::string mismatchMessage;
  // Array item or map value.
  std::optional<Schema> item;
  // Object.
  std::vector<Member> members;
  ObjectMode mode = ObjectMode::Strip;
  // Union.
  std::vector<Schema> options;
  // Coercions before the shape check; refinements and transforms after it.
  std::vector<std::function<json(const json&)>> coercions;
  std::vector<Step> steps;
};

}  // namespace detail

namespace {

using detail::Kind;
using detail::Node;
using detail::ObjectMode;

constexpr std::string_view REQUIRED_MESSAGE = "Zorunlu alan";

// An issue while parsing, with whether it says the value has the wrong shape
// altogether (wrong type, wrong literal or enum value): unions use that to
// tell which option the value was meant for.
struct RawIssue {
  std::string path;
  std::string message;
  bool shape = false;
};

std::string childPath(const std::string& parent, std::string_view name) {
  // The root path is "", so a top-level member gets "name" rather than ".name".
  if (parent.empty()) return std::string(name);
  std::string out = parent;
  out += '.';
  out += name;
  return out;
}

std::string indexPath(const std::string& parent, std::size_t index) {
  // For example, parent "sources" with index 1 gives "sources[1]", and an item of a root array
  // gives "[0]".
  return parent + "[" + std::to_string(index) + "]";
}

// Characters of a UTF-8 text: every byte that does not continue a sequence.
std::size_t characterCount(std::string_view text) {
  std::size_t count = 0;
  for (unsigned char c : text) {
    // Continuation bytes have the form 10xxxxxx, so a multi-byte character counts once.
    if ((c & 0xC0U) != 0x80U) ++count;
  }
  return count;
}

std::string formatBound(double value) {
  // A whole value below 1e15 prints without a decimal point, for example 100.0 as "100"; the limit
  // keeps the cast to long long in range.
  if (std::floor(value) == value && std::fabs(value) < 1e15) {
    return std::to_string(static_cast<long long>(value));
  }
  // std::to_string prints six decimals, so 0.5 becomes "0.500000" and trimming leaves "0.5".
  std::string text = std::to_string(value);
  while (!text.empty() && text.back() == '0') text.pop_back();
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

std::string typeName(const json& value) {
  switch (value.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "boolean";
    case json::value_t::string: return "metin";
    case json::value_t::array: return "dizi";
    case json::value_t::object: return "nesne";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float: return "sayı";
    default: return "bilinmeyen";
  }
}

std::string expected(std::string_view what, const json& got) {
  return std::string(what) + " bekleniyordu, " + typeName(got) + " geldi";
}

class Parser {
 public:
  std::vector<RawIssue> issues;

  std::optional<json> run(const Node& node, const json& input, const std::string& path) {
    const json* value = &input;
    json coerced;
    if (!node.coercions.empty()) {
      coerced = input;
      for (const auto& coerce : node.coercions) coerced = coerce(coerced);
      value = &coerced;
    }
    // Null returns before the shape check, so refinements and transforms never see a null.
    // Coercions run first, so one that yields null is accepted here.
    if (value->is_null() && node.nullable) return json(nullptr);

    // Comparing issue counts catches checkers that record issues yet still return a value (failed
    // string checks, bounds, bad members or items), so steps only run on a fully valid value.
    const std::size_t before = issues.size();
    std::optional<json> result = checkShape(node, *value, path);
    if (!result || issues.size() != before) return std::nullopt;

    // A transform replaces the result that later steps see, and the first failing refinement stops
    // the remaining steps.
    for (const auto& step : node.steps) {
      if (step.transform) {
        *result = step.transform(*result);
        continue;
      }
      if (!step.predicate(*result)) {
        issues.push_back({step.path.empty() ? path : childPath(path, step.path), step.message, false});
        return std::nullopt;
      }
    }
    return result;
  }

 private:
  void add(const std::string& path, std::string message, bool shape = false) {
    issues.push_back({path, std::move(message), shape});
  }

  void checkBounds(const Node& node, double measured, const std::string& path, std::string_view unit) {
    // Only length() sets min and max to one value with this flag; a mismatch then gives one issue
    // instead of separate min and max issues.
    const bool exact = node.exactLength && node.min && node.max;
    if (exact && measured != node.min->value) {
      add(path, !node.min->message.empty() ? node.min->message
                                           : "Tam " + formatBound(node.min->value) + std::string(unit) + " olmalı");
      return;
    }
    // Min and max are tested independently, so if min is greater than max both issues can be
    // reported.
    if (node.min && measured < node.min->value) {
      add(path, !node.min->message.empty() ? node.min->message
                                           : "En az " + formatBound(node.min->value) + std::string(unit) + " olmalı");
    }
    if (node.max && measured > node.max->value) {
      add(path, !node.max->message.empty()
                    ? node.max->message
                    : "En fazla " + formatBound(node.max->value) + std::string(unit) + " olmalı");
    }
  }

  std::optional<json> checkShape(const Node& node, const json& value, const std::string& path) {
    switch (node.kind) {
      case Kind::Any:
        return value;
      case Kind::String:
        return checkString(node, value, path);
      case Kind::Integer:
      case Kind::Number:
        return checkNumber(node, value, path);
      case Kind::Boolean:
        if (!value.is_boolean()) {
          add(path, expected("Mantıksal değer (true/false)", value), true);
          return std::nullopt;
        }
        return value;
      case Kind::Literal:
        if (value != node.literal) {
          add(path, !node.mismatchMessage.empty() ? node.mismatchMessage : "Beklenen değer " + node.literal.dump(),
              true);
          return std::nullopt;
        }
        return value;
      case Kind::Enum:
        return checkEnum(node, value, path);
      case Kind::Array:
        return checkArray(node, value, path);
      case Kind::Map:
        return checkMap(node, value, path);
      case Kind::Object:
        return checkObject(node, value, path);
      case Kind::Union:
        return checkUnion(node, value, path);
    }
    return std::nullopt;
  }

  std::optional<json> checkString(const Node& node, const json& value, const std::string& path) {
    if (!value.is_string()) {
      add(path, expected("Metin", value), true);
      return std::nullopt;
    }
    const auto& text = value.get_ref<const std::string&>();
    const std::size_t before = issues.size();
    checkBounds(node, static_cast<double>(characterCount(text)), path, " karakter");
    // Patterns only run on a text within its bounds, so an oversized input
    // never reaches a regular expression.
    if (issues.size() != before) return std::nullopt;
    for (const auto& check : node.checks) {
      // Every check runs, so each failing pattern adds its own issue. The value is still returned,
      // and run discards it by the issue count.
      if (!check.predicate(text)) add(path, check.message);
    }
    return value;
  }

  std::optional<json> checkNumber(const Node& node, const json& value, const std::string& path) {
    const bool whole = node.kind == Kind::Integer;
    if (!value.is_number()) {
      add(path, expected(whole ? "Tam sayı" : "Sayı", value), true);
      return std::nullopt;
    }
    json out = value;
    // Bounds compare the original numeric value, taken before any conversion to an integer.
    double measured = value.get<double>();
    // For example, 2.0 passes as an Integer and is returned as integer 2. A whole float beyond
    // about ±9.2e18 is accepted but stays a float, keeping the cast within int64 range.
    if (whole && value.is_number_float()) {
      const double d = value.get<double>();
      if (!std::isfinite(d) || std::floor(d) != d) {
        add(path, "Tam sayı olmalı", true);
        return std::nullopt;
      }
      if (d >= -9.2e18 && d <= 9.2e18) {
        out = static_cast<std::int64_t>(d);
      }
    }
    // For Integer, non-finite floats were already rejected above, so this only fires for Number
    // kind.
    if (!std::isfinite(measured)) {
      add(path, "Sonlu bir sayı olmalı");
      return std::nullopt;
    }
    checkBounds(node, measured, path, "");
    return out;
  }

  std::optional<json> checkEnum(const Node& node, const json& value, const std::string& path) {
    // Only a string can match, by exact case-sensitive comparison. Any other type falls through to
    // the mismatch issue.
    if (value.is_string()) {
      const auto& text = value.get_ref<const std::string&>();
      for (const auto& allowed : node.enumValues) {
        if (allowed == text) return value;
      }
    }
    if (!node.mismatchMessage.empty()) {
      add(path, node.mismatchMessage, true);
    } else {
      // The default message lists each allowed value quoted and comma-separated, for example
      // "pending", "accepted".
      std::string list;
      for (const auto& allowed : node.enumValues) {
        if (!list.empty()) list += ", ";
        list += '"' + allowed + '"';
      }
      add(path, "Geçersiz değer; beklenen: " + list, true);
    }
    return std::nullopt;
  }

  std::optional<json> checkArray(const Node& node, const json& value, const std::string& path) {
    if (!value.is_array()) {
      add(path, expected("Dizi", value), true);
      return std::nullopt;
    }
    // A bounds issue does not stop the item checks, so an array that is too long also reports its
    // bad items.
    checkBounds(node, static_cast<double>(value.size()), path, " öğe");
    json out = json::array();
    for (std::size_t i = 0; i < value.size(); ++i) {
      auto item = run(node.item->node(), value[i], indexPath(path, i));
      // A failed item is left out of out, but its issue makes run discard the whole array.
      if (item) out.push_back(std::move(*item));
    }
    return out;
  }

  std::optional<json> checkMap(const Node& node, const json& value, const std::string& path) {
    if (!value.is_object()) {
      add(path, expected("Nesne", value), true);
      return std::nullopt;
    }
    json out = json::object();
    for (const auto& [key, member] : value.items()) {
      auto item = run(node.item->node(), member, childPath(path, key));
      if (item) out[key] = std::move(*item);
    }
    return out;
  }

  std::optional<json> checkObject(const Node& node, const json& value, const std::string& path) {
    if (!value.is_object()) {
      add(path, expected("Nesne", value), true);
      return std::nullopt;
    }
    json out = json::object();
    // Members are processed in schema order. Input keys are unique, because JSON objects hold each
    // key once.
    for (const auto& member : node.members) {
      const Node& memberNode = member.schema.node();
      const auto found = value.find(member.name);
      if (found == value.end()) {
        if (memberNode.defaultValue) {
          // The default is copied as is, without being checked against the member schema.
          out[member.name] = *memberNode.defaultValue;
        } else if (!memberNode.optional) {
          // An absent optional member without a default produces nothing and stays absent.
          add(childPath(path, member.name),
              memberNode.requiredMessage.empty() ? std::string(REQUIRED_MESSAGE) : memberNode.requiredMessage);
        }
        continue;
      }
      auto parsed = run(memberNode, *found, childPath(path, member.name));
      if (parsed) out[member.name] = std::move(*parsed);
    }
    if (node.mode != ObjectMode::Strip) {
      for (const auto& [key, member] : value.items()) {
        bool listed = false;
        // Each input key scans the member list, so the cost grows with keys times members.
        for (const auto& m : node.members) {
          if (m.name == key) {
            listed = true;
            break;
          }
        }
        if (listed) continue;
        if (node.mode == ObjectMode::Strict) {
          add(childPath(path, key), "İzin verilmeyen alan");
        } else {
          out[key] = member;
        }
      }
    }
    return out;
  }

  // True for the path itself or one level below it through ".name". For parent "a", both "a" and
  // "a.b" qualify, but "a.b.c" and "a[0]" do not.
  static bool isDirectChild(const std::string& path, const std::string& parent) {
    if (path == parent) return true;
    const std::string prefix = parent.empty() ? std::string() : parent + ".";
    if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) return false;
    const std::string_view rest(path.data() + prefix.size(), path.size() - prefix.size());
    return rest.find('.') == std::string_view::npos && rest.find('[') == std::string_view::npos;
  }

  std::optional<json> checkUnion(const Node& node, const json& value, const std::string& path) {
    // Holds the issues of the option with the fewest issues among those not rejected for shape. On
    // a tie the earlier option is kept.
    std::optional<std::vector<RawIssue>> closest;
    for (const auto& option : node.options) {
      // A fresh Parser per option keeps a failed attempt's issues out of this parser.
      Parser trial;
      auto result = trial.run(option.node(), value, path);
      // Options are tried in order, so the first one that accepts the value decides the result.
      if (result && trial.issues.empty()) return result;
      // An option rejected for its shape at the top (wrong type, or a wrong
      // literal or enum member right below) was not what the value meant.
      bool wrongShape = false;
      for (const auto& issue : trial.issues) {
        if (issue.shape && isDirectChild(issue.path, path)) wrongShape = true;
      }
      if (wrongShape) continue;
      // For example, if one option reports three issues and another reports one, the single issue
      // is what the caller sees.
      if (!closest || trial.issues.size() < closest->size()) closest = std::move(trial.issues);
    }
    if (closest) {
      for (auto& issue : *closest) issues.push_back(std::move(issue));
    } else {
      // Reached when every option was rejected for its shape, or when there are no options.
      add(path, "Değer izin verilen biçimlerin hiçbirine uymuyor", true);
    }
    return std::nullopt;
  }
};

std::shared_ptr<Node> makeNode(Kind kind) {
  auto node = std::make_shared<Node>();
  node->kind = kind;
  return node;
}

}  // namespace

// For example, issues ("a.b", "x") and ("", "y") render as "a.b: x; y".
std::string ValidationError::description() const {
  std::string out;
  for (const auto& issue : issues) {
    if (!out.empty()) out += "; ";
    if (!issue.path.empty()) {
      out += issue.path;
      out += ": ";
    }
    out += issue.message;
  }
  // An empty issue list still yields a generic invalid-value text.
  if (out.empty()) out = "Geçersiz değer";
  return out;
}

Schema Schema::any() { return Schema(makeNode(Kind::Any)); }
Schema Schema::string() { return Schema(makeNode(Kind::String)); }
Schema Schema::integer() { return Schema(makeNode(Kind::Integer)); }
Schema Schema::number() { return Schema(makeNode(Kind::Number)); }
Schema Schema::boolean() { return Schema(makeNode(Kind::Boolean)); }

Schema Schema::literal(json value, std::string message) {
  auto node = makeNode(Kind::Literal);
  node->literal = std::move(value);
  node->mismatchMessage = std::move(message);
  return Schema(node);
}

Schema Schema::enumOf(std::vector<std::string> values, std::string message) {
  auto node = makeNode(Kind::Enum);
  node->enumValues = std::move(values);
  node->mismatchMessage = std::move(message);
  return Schema(node);
}

Schema Schema::array(const Schema& item) {
  auto node = makeNode(Kind::Array);
  node->item = item;
  return Schema(node);
}

Schema Schema::map(const Schema& value) {
  auto node = makeNode(Kind::Map);
  node->item = value;
  return Schema(node);
}

Schema Schema::object(std::vector<Member> members) {
  auto node = makeNode(Kind::Object);
  node->members = std::move(members);
  return Schema(node);
}

Schema Schema::unionOf(std::vector<Schema> options) {
  auto node = makeNode(Kind::Union);
  node->options = std::move(options);
  return Schema(node);
}

Schema Schema::with(const std::function<void(Node&)>& edit) const {
  // The copy shares the nodes of nested schemas through their shared pointers, and edit runs once,
  // synchronously, so lambdas may move out of captured arguments.
  auto copy = std::make_shared<Node>(*node_);
  edit(*copy);
  return Schema(std::move(copy));
}

Schema Schema::min(double bound, std::string message) const {
  return with([&](Node& n) {
    n.min = detail::Bound{bound, std::move(message)};
    n.exactLength = false;
  });
}

Schema Schema::max(double bound, std::string message) const {
  return with([&](Node& n) {
    n.max = detail::Bound{bound, std::move(message)};
    n.exactLength = false;
  });
}

Schema Schema::length(std::size_t exact, std::string message) const {
  return with([&](Node& n) {
    // The message is copied into min and moved into max; in the exact branch checkBounds reads
    // only min's message.
    n.min = detail::Bound{static_cast<double>(exact), message};
    n.max = detail::Bound{static_cast<double>(exact), std::move(message)};
    n.exactLength = true;
  });
}

Schema Schema::pattern(std::string regex, std::string message, bool ignoreCase) const {
  boost::regex::flag_type flags = boost::regex::ECMAScript;
  if (ignoreCase) flags = boost::regex::ECMAScript | boost::regex::icase;
  // The expression is compiled once, here, and shared by every copy of the schema through the
  // captured pointer. boost::regex throws on an invalid expression, so a bad pattern fails while
  // the schema is being built, not during parse.
  auto compiled = std::make_shared<const boost::regex>(regex, flags);
  return check(
      [compiled](std::string_view text) {
        try {
          // regex_match requires the whole text to match, not just a substring.
          return boost::regex_match(text.begin(), text.end(), *compiled);
        } catch (const std::runtime_error&) {
          return false;  // complexity limit reached: not a match
        }
      },
      std::move(message));
}

Schema Schema::check(std::function<bool(std::string_view)> predicate, std::string message) const {
  // Checks accumulate, so calling pattern twice requires both expressions to match.
  return with([&](Node& n) { n.checks.push_back({std::move(predicate), std::move(message)}); });
}

Schema Schema::strict() const {
  return with([](Node& n) { n.mode = ObjectMode::Strict; });
}
Schema Schema::strip() const {
  return with([](Node& n) { n.mode = ObjectMode::Strip; });
}
Schema Schema::open() const {
  return with([](Node& n) { n.mode = ObjectMode::Open; });
}

Schema Schema::extend(std::vector<Member> members) const {
  return with([&](Node& n) {
    for (auto& added : members) {
      bool replaced = false;
      for (auto& existing : n.members) {
        if (existing.name == added.name) {
          // A replaced member keeps its original position; new names are appended in the order
          // given.
          existing.schema = added.schema;
          replaced = true;
          break;
        }
      }
      if (!replaced) n.members.push_back(std::move(added));
    }
  });
}

Schema Schema::partial() const {
  return with([](Node& n) {
    for (auto& member : n.members) {
      // Each direct member gets its own copied node, so schemas shared elsewhere are unaffected.
      member.schema = member.schema.with([](Node& m) {
        m.optional = true;
        m.defaultValue.reset();
      });
    }
  });
}

Schema Schema::omit(std::initializer_list<std::string_view> names) const {
  return with([&](Node& n) {
    // Names that are not members are ignored.
    std::erase_if(n.members, [&](const Member& m) {
      for (auto name : names) {
        if (m.name == name) return true;
      }
      return false;
    });
  });
}

const Schema* Schema::member(std::string_view name) const {
  for (const auto& m : node_->members) {
    // The pointer refers into this schema's node and stays valid while this Schema or a copy that
    // shares the node exists.
    if (m.name == name) return &m.schema;
  }
  return nullptr;
}

Schema Schema::optional() const {
  return with([](Node& n) { n.optional = true; });
}
Schema Schema::nullable() const {
  return with([](Node& n) { n.nullable = true; });
}
Schema Schema::withDefault(json value) const {
  return with([&](Node& n) {
    n.optional = true;
    // The default is not validated against this schema at build time or when it is filled in.
    n.defaultValue = std::move(value);
  });
}
Schema Schema::requiredMessage(std::string message) const {
  return with([&](Node& n) { n.requiredMessage = std::move(message); });
}

bool Schema::isOptional() const { return node_->optional; }
bool Schema::isNullable() const { return node_->nullable; }

Schema Schema::refine(std::function<bool(const json&)> predicate, std::string message, std::string path) const {
  return with([&](Node& n) {
    n.steps.push_back({std::move(predicate), nullptr, std::move(message), std::move(path)});
  });
}

Schema Schema::transform(std::function<json(const json&)> fn, bool beforeCheck) const {
  return with([&](Node& n) {
    if (beforeCheck) {
      // Coercions run before the nullable test and the shape check; the other transforms run as
      // steps, after the shape check, in order with refinements.
      n.coercions.push_back(std::move(fn));
    } else {
      n.steps.push_back({nullptr, std::move(fn), {}, {}});
    }
  });
}

std::expected<json, ValidationError> Schema::parse(const json& input) const {
  Parser parser;
  std::optional<json> result;
  try {
    // The root path is "", so issues on the value itself carry an empty path.
    result = parser.run(*node_, input, "");
  } catch (const std::exception& e) {
    // A predicate or transform that throws is a failed validation, never an
    // exception that leaves the record module.
    parser.issues.push_back({"", std::string("Doğrulama yapılamadı: ") + e.what(), false});
    // Reset so that the recorded issue alone decides the failure.
    result.reset();
  }
  if (result && parser.issues.empty()) return std::move(*result);
  ValidationError error;
  error.issues.reserve(parser.issues.size());
  for (auto& issue : parser.issues) error.issues.push_back({std::move(issue.path), std::move(issue.message)});
  // Guarantees at least one issue; checkShape's fallback return, for example, records none.
  if (error.issues.empty()) error.issues.push_back({"", "Geçersiz değer"});
  return std::unexpected(std::move(error));
}

}  // namespace zelvora::records
