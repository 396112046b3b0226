/*
 * Tests for the JSON schema builder, run through gtest. They cover scalar bounds and types, object
 * modes and presence rules, derived object schemas, issue paths and descriptions, unions,
 * refinements, transforms and the pattern size guard. Most tests call parse and check either the
 * returned JSON value or the issues in the error. A table-driven test runs many one-line accept or
 * refuse cases through one loop.
 */
#include "records/schema.h"

#include <gtest/gtest.h>

namespace zelvora::records {
namespace {

using nlohmann::json;

// Reduces a parse to one comparable string: "ok" on success, otherwise the joined issue
// description, so expected messages can be compared directly.
std::string issuesOf(const Schema& schema, const json& input) {
  auto result = schema.parse(input);
  return result ? std::string("ok") : result.error().description();
}

// One row of the scalar table: a label for failure output, the schema, the input, and whether
// parse should succeed.
struct ScalarCase {
  const char* name;
  Schema schema;
  json input;
  bool accepted;
};

TEST(SchemaScalars, BoundsTypesAndPatterns) {
  // Each row builds its own schema. A failing row prints only its label, not its index.
  const ScalarCase cases[] = {
      {"text within bounds", Schema::string().min(1).max(3), "abc", true},
      {"text too long", Schema::string().min(1).max(3), "abcd", false},
      {"empty text under min", Schema::string().min(1), "", false},
      // Length counts characters, not UTF-8 bytes: "ş" and "ğ" are one each.
      {"Turkish letters count once", Schema::string().max(3), "şğü", true},
      {"number is not text", Schema::string(), 5, false},
      {"exact length", Schema::string().length(2), "ab", true},
      {"exact length refused", Schema::string().length(2), "abc", false},
      {"pattern match", Schema::string().pattern("^[0-9]+$", "digits"), "123", true},
      {"pattern is whole-text", Schema::string().pattern("[0-9]+", "digits"), "12a", false},
      {"pattern ignoring case", Schema::string().pattern("^[a-z]+$", "letters", true), "AbC", true},
      {"integer in range", Schema::integer().min(1).max(10), 10, true},
      {"integer below min", Schema::integer().min(1).max(10), 0, false},
      {"integer refuses fraction", Schema::integer(), 2.5, false},
      {"integer refuses text", Schema::integer(), "2", false},
      {"number allows fraction", Schema::number().min(0).max(1), 0.5, true},
      {"boolean", Schema::boolean(), false, true},
      {"boolean refuses 0", Schema::boolean(), 0, false},
      {"literal", Schema::literal("argon2id"), "argon2id", true},
      {"literal mismatch", Schema::literal("argon2id"), "argon2i", false},
      {"enum member", Schema::enumOf({"a", "b"}), "b", true},
      {"enum non-member", Schema::enumOf({"a", "b"}), "c", false},
      {"null refused unless nullable", Schema::string(), nullptr, false},
      {"nullable accepts null", Schema::string().min(1).nullable(), nullptr, true},
      {"array bounds", Schema::array(Schema::integer()).min(1).max(2), json::array({1, 2, 3}), false},
      {"array items checked", Schema::array(Schema::integer()), json::array({1, "x"}), false},
      {"map values checked", Schema::map(Schema::string()), json{{"a", "x"}, {"b", 1}}, false},
      {"any accepts null", Schema::any(), nullptr, true},
  };
  for (const auto& c : cases) {
    // On a mismatch, the label and the issues from a second parse are streamed, so a wrongly
    // refused value shows why it was refused.
    EXPECT_EQ(c.schema.parse(c.input).has_value(), c.accepted) << c.name << ": " << issuesOf(c.schema, c.input);
  }
}

TEST(SchemaScalars, WholeNumberGivenAsFloatBecomesInteger) {
  // json::parse("2.0") yields a floating-point value. The integer schema accepts it because it is
  // whole, and stores it as an integer.
  auto result = Schema::integer().parse(json::parse("2.0"));
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->is_number_integer());
  EXPECT_EQ(*result, 2);
}

TEST(SchemaScalars, OwnMessagesReplaceDefaults) {
  // The messages passed to min, max and pattern appear as the whole description. "abcd1" has five
  // characters, which is within 4..6, so only the pattern can refuse it.
  const auto schema = Schema::string().min(4, "too short").max(6, "too long").pattern("^[a-z]+$", "letters only");
  EXPECT_EQ(issuesOf(schema, "abc"), "too short");
  EXPECT_EQ(issuesOf(schema, "abcdefg"), "too long");
  EXPECT_EQ(issuesOf(schema, "abcd1"), "letters only");
  EXPECT_EQ(issuesOf(Schema::literal(true, "must be true"), false), "must be true");
}

TEST(SchemaObjects, ModesHandleUnknownMembers) {
  // With no mode set, an object keeps only its declared members. open keeps unknown members and
  // strict refuses them.
  const auto base = Schema::object({{"a", Schema::integer()}});
  const json input = {{"a", 1}, {"extra", "x"}};

  auto stripped = base.parse(input);
  ASSERT_TRUE(stripped);
  EXPECT_EQ(*stripped, (json{{"a", 1}}));

  auto kept = base.open().parse(input);
  ASSERT_TRUE(kept);
  EXPECT_EQ(*kept, input);

  auto refused = base.strict().parse(input);
  ASSERT_FALSE(refused);
  ASSERT_EQ(refused.error().issues.size(), 1u);
  // A strict refusal gives one issue per unknown member, with the member's name as its path.
  EXPECT_EQ(refused.error().issues[0].path, "extra");
}

TEST(SchemaObjects, PresenceRequiredOptionalDefault) {
  const auto schema = Schema::object({
      {"required", Schema::string()},
      {"optional", Schema::string().optional()},
      {"defaulted", Schema::boolean().withDefault(true)},
      {"nullable", Schema::string().nullable().optional()},
  });
  // Only "required" is given. "optional" and "nullable" stay absent, and "defaulted" is filled
  // with true.
  auto filled = schema.parse(json{{"required", "x"}});
  ASSERT_TRUE(filled);
  // An absent optional member stays absent; a default is filled in.
  EXPECT_EQ(*filled, (json{{"required", "x"}, {"defaulted", true}}));

  // A given value overrides the default, and an explicit null is kept for the nullable member.
  auto withNull = schema.parse(json{{"required", "x"}, {"nullable", nullptr}, {"defaulted", false}});
  ASSERT_TRUE(withNull);
  EXPECT_TRUE(withNull->at("nullable").is_null());
  EXPECT_EQ(withNull->at("defaulted"), false);

  auto missing = schema.parse(json::object());
  ASSERT_FALSE(missing);
  // The member is named "required", so the path prefix and the default missing-member message
  // together make this exact text.
  EXPECT_EQ(missing.error().description(), "required: Zorunlu alan");
  // Optional does not mean nullable.
  EXPECT_FALSE(schema.parse(json{{"required", "x"}, {"optional", nullptr}}));
}

TEST(SchemaObjects, PartialDropsDefaultsAndOmitRemovesMembers) {
  const auto create = Schema::object({
      {"name", Schema::string().min(1)},
      {"enabled", Schema::boolean().withDefault(true)},
      {"id", Schema::string()},
  });
  // omit drops "id" before partial makes every member optional. partial also removes the default
  // on "enabled", so nothing is filled in. strict then turns "id" into an unknown member and
  // refuses it.
  auto update = create.omit({"id"}).partial().strict();
  auto onlyName = update.parse(json{{"name", "n"}});
  ASSERT_TRUE(onlyName);
  EXPECT_EQ(*onlyName, (json{{"name", "n"}}));
  EXPECT_FALSE(update.parse(json{{"id", "x"}}));
  // The receiver is left untouched by the helpers.
  EXPECT_FALSE(create.parse(json{{"name", "n"}}));
}

TEST(SchemaObjects, IssuesCarryNestedPathsAndDescriptionNamesThem) {
  const auto schema = Schema::object({
      {"schedule", Schema::object({{"window", Schema::object({{"from", Schema::string().length(5)}})}})},
      {"items", Schema::array(Schema::object({{"id", Schema::integer()}}))},
  });
  // "6:00" has four characters, so the length-5 rule fails. items[1] has text where an integer is
  // expected.
  auto result = schema.parse(json{{"schedule", {{"window", {{"from", "6:00"}}}}},
                                  {"items", json::array({json{{"id", 1}}, json{{"id", "x"}}})}});
  ASSERT_FALSE(result);
  // Issues are listed in member declaration order. Object members are joined with dots and array
  // positions use [index].
  ASSERT_EQ(result.error().issues.size(), 2u);
  EXPECT_EQ(result.error().issues[0].path, "schedule.window.from");
  EXPECT_EQ(result.error().issues[1].path, "items[1].id");
  const auto text = result.error().description();
  EXPECT_NE(text.find("schedule.window.from: Tam 5 karakter olmalı"), std::string::npos) << text;
  // description writes each issue as "path: message" and joins them with "; ".
  EXPECT_NE(text.find("; items[1].id: "), std::string::npos) << text;
}

TEST(SchemaUnions, FirstMatchWinsAndClosestOptionExplainsFailure) {
  const auto folder = Schema::object({{"kind", Schema::literal("folder")}, {"path", Schema::string().min(1)}});
  const auto loose = Schema::object({{"kind", Schema::string()}, {"note", Schema::string().optional()}});
  const auto product = Schema::object({{"kind", Schema::enumOf({"logo", "mikro"})}, {"installPath", Schema::string()}});

  // Both options would accept; the first one gives the result.
  auto first = Schema::unionOf({folder, loose}).parse(json{{"kind", "folder"}, {"path", "/x"}, {"note", "n"}});
  ASSERT_TRUE(first);
  // folder matched first. Its default strip mode drops "note", even though loose would have kept
  // it.
  EXPECT_EQ(*first, (json{{"kind", "folder"}, {"path", "/x"}}));

  // The value names the product kind: its missing member is the reason given,
  // not the folder option's wrong kind.
  auto failed = Schema::unionOf({folder, product}).parse(json{{"kind", "logo"}});
  ASSERT_FALSE(failed);
  ASSERT_EQ(failed.error().issues.size(), 1u);
  EXPECT_EQ(failed.error().issues[0].path, "installPath");

  auto none = Schema::unionOf({Schema::string(), Schema::integer()}).parse(true);
  ASSERT_FALSE(none);
  // When every option fails on type alone, still only one issue is reported.
  EXPECT_EQ(none.error().issues.size(), 1u);
}

TEST(SchemaRefinements, RunAfterShapeWithOwnPathAndMessage) {
  int calls = 0;
  // The predicate returns false to refuse. The trailing "b" sets the path of the refinement's
  // issue.
  const auto schema = Schema::object({{"a", Schema::integer().optional()}, {"b", Schema::integer().optional()}})
                          .refine(
                              [&calls](const json& v) {
                                ++calls;
                                return !(v.contains("a") && v.contains("b"));
                              },
                              "not both", "b");
  EXPECT_TRUE(schema.parse(json{{"a", 1}}));
  auto both = schema.parse(json{{"a", 1}, {"b", 2}});
  ASSERT_FALSE(both);
  EXPECT_EQ(both.error().description(), "b: not both");
  // A value that already fails its shape never reaches the refinement.
  calls = 0;
  // "a" is text, so the shape check fails first and the counter shows the predicate was never
  // called.
  EXPECT_FALSE(schema.parse(json{{"a", "x"}, {"b", 2}}));
  EXPECT_EQ(calls, 0);
}

TEST(SchemaRefinements, ThrowingPredicateIsAFailureNotAnException) {
  // at("missing") throws on an empty object. parse catches this and reports an issue at the root
  // path (empty string) instead of throwing.
  const auto schema = Schema::any().refine([](const json& v) { return v.at("missing") == 1; }, "never");
  auto result = schema.parse(json::object());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().issues[0].path, "");
}

TEST(SchemaTransforms, CoercionBeforeCheckAndRewriteAfter) {
  // The default transform runs after the checks. length(2) sees "tr" before it is uppercased, and
  // "tur" is refused before any rewrite.
  const auto upper = Schema::string().length(2).transform([](const json& v) {
    auto text = v.get<std::string>();
    for (auto& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return json(text);
  });
  EXPECT_EQ(*upper.parse("tr"), "TR");
  EXPECT_FALSE(upper.parse("tur"));

  const auto numberAsText = Schema::string().transform(
      [](const json& v) { return v.is_number() ? json(std::to_string(v.get<int>())) : v; }, true);
  EXPECT_EQ(*numberAsText.parse(42), "42");
  EXPECT_FALSE(numberAsText.parse(true));
}

TEST(SchemaPatterns, OversizedTextNeverReachesTheExpression) {
  // A bounded text is refused by its bound before the pattern runs; an
  // unbounded backtracking-heavy pattern is stopped by the complexity limit
  // instead of crashing.
  const auto bounded = Schema::string().max(10).pattern("^(a+)+$", "a only");
  // The 100000-character text is refused with the default max message, so the nested-plus pattern
  // is never tried on it.
  EXPECT_EQ(issuesOf(bounded, std::string(100000, 'a')), "En fazla 10 karakter olmalı");
  const auto unbounded = Schema::string().pattern("^(a|aa)+$", "a only");
  // 200 letters followed by "b" can never match. The test only requires a refusal, whether it
  // comes from a failed match or from the complexity limit.
  EXPECT_FALSE(unbounded.parse(std::string(200, 'a') + "b"));
}

}  // namespace
}  // namespace zelvora::records
