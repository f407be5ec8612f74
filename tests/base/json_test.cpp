/*
 * Holds the JSON layer to its exact output and its refusals: layout, key order and number form
 * when writing, duplicate keys, malformed text and depth when parsing, and a size cap when loading
 * a file. Output is compared as whole strings, so any change in spacing or escaping fails a test.
 */
#include "base/json.h"

#include <limits>

#include <gtest/gtest.h>

#include "support/temp_workspace.h"

namespace zuvo {
namespace {

TEST(JsonTest, PrettyLayout) {
  const Json value = {{"output_path", "a.mp4"}, {"duration_seconds", 4.0}, {"empty", Json::object()},
                      {"list", Json::array()}, {"nested", {{"b", 1}, {"a", Json::array({1, 2})}}}};
  // The keys come out sorted although the literal puts output_path first, empty containers stay on
  // one line, and 4.0 keeps its fraction.
  EXPECT_EQ(to_pretty_json(value),
            "{\n"
            "  \"duration_seconds\": 4.0,\n"
            "  \"empty\": {},\n"
            "  \"list\": [],\n"
            "  \"nested\": {\n"
            "    \"a\": [\n"
            "      1,\n"
            "      2\n"
            "    ],\n"
            "    \"b\": 1\n"
            "  },\n"
            "  \"output_path\": \"a.mp4\"\n"
            "}");
}

TEST(JsonTest, RecordsKeepDeclarationOrderAndGenericValuesByteOrder) {
  OrderedJson record;
  record["path"] = "x";
  record["duration_seconds"] = 1.5;
  // The ordered type keeps path ahead of duration_seconds, which byte order would swap.
  EXPECT_EQ(to_compact_json(record), R"({"path":"x","duration_seconds":1.5})");
  // Byte order: upper-case letters sort before lower-case ones, "_" between them.
  const Json generic = {{"b", 1}, {"B", 2}, {"_", 3}, {"a", 4}};
  EXPECT_EQ(to_compact_json(generic), R"({"B":2,"_":3,"a":4,"b":1})");
}

TEST(JsonTest, NumbersAndStrings) {
  const struct {
    Json value;
    std::string expected;
  } cases[] = {
      {1.0, "1.0"},
      {0.1, "0.1"},
      {33.333333333333336, "33.333333333333336"},
      {json_f32(33.333332f), "33.333332"},
      {json_f32(0.1f), "0.1"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-7, "-7"},
      {"quote \" back \\ tab \t", R"("quote \" back \\ tab \t")"},
      {"caf\xC3\xA9", "\"caf\xC3\xA9\""},
      {"bad \xFF byte", "\"bad \xEF\xBF\xBD byte\""},
  };
  // json_f32 keeps the short digits of a float: 0.1f widened to a double would print as
  // 0.10000000149011612. NaN and infinity have no JSON form and become null.
  for (const auto& c : cases) EXPECT_EQ(to_compact_json(c.value), c.expected);
}

TEST(JsonTest, StrictParsingRefusesMalformedTextAndDuplicateKeys) {
  EXPECT_EQ(parse_json_strict(R"({"a": [1, {"b": null}]})").value(), Json::parse(R"({"a":[1,{"b":null}]})"));
  // The repeated key sits in an inner object, so the check has to reach below the top level.
  const auto duplicate = parse_json_strict("{\"a\": 1, \"b\": {\"c\": 1, \"c\": 2}}");
  ASSERT_FALSE(duplicate.ok());
  EXPECT_EQ(duplicate.error().message(), "duplicate field `c`");
  // The lenient parser accepts the same kind of repetition and keeps the last value.
  EXPECT_EQ(parse_json("{\"c\": 1, \"c\": 2}").value(), Json::parse(R"({"c":2})"));
  // The same key in two objects is no duplicate.
  EXPECT_TRUE(parse_json_strict(R"([{"c": 1}, {"c": 2}])").ok());

  const auto malformed = parse_json_strict("{\n  \"a\": [1,,2]\n}");
  ASSERT_FALSE(malformed.ok());
  EXPECT_NE(malformed.error().message().find("at line 2 column"), std::string::npos) << malformed.error().message();
  EXPECT_FALSE(parse_json_strict("{} trailing").ok());
  EXPECT_FALSE(parse_json_strict("").ok());
}

TEST(JsonTest, NestingDeeperThanTheLimitIsRefusedBeforeAnyValueIsBuilt) {
  // Builds the opening brackets and then as many closing ones: a depth of 2 gives "[[]]".
  const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  for (const auto parse : {parse_json_strict, parse_json}) {
    EXPECT_TRUE(parse(nested(kMaxJsonDepth)).ok());
    // 160,000 levels once ended the process: copying such a value recurses once per level.
    for (const std::size_t depth : {kMaxJsonDepth + 1, std::size_t{160000}}) {
      const auto refused = parse(nested(depth));
      ASSERT_FALSE(refused.ok());
      EXPECT_EQ(refused.error().message(), "JSON nested deeper than 256 levels");
      EXPECT_EQ(refused.error().kind(), ErrorKind::invalid_input);
    }
  }
  // Objects count as levels as arrays do.
  std::string objects;
  // The loop runs once more than the limit, so 257 objects are opened against a limit of 256.
  for (std::size_t i = 0; i <= kMaxJsonDepth; ++i) objects += "{\"a\":";
  objects += "1" + std::string(kMaxJsonDepth + 1, '}');
  EXPECT_FALSE(parse_json_strict(objects).ok());
}

TEST(JsonTest, CappedReadRefusesOneByteOverTheCap) {
  testing::TempWorkspace workspace;
  const auto path = workspace.write("doc.json", std::string(10, 'x'));
  // The cap is inclusive: ten bytes pass a cap of 10 and fail a cap of 9.
  EXPECT_EQ(read_file_capped(path, 10, "too large").value().size(), 10u);
  const auto over = read_file_capped(path, 9, "too large");
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error().message(), "too large");
  // A missing file is reported as not_found, so a caller can tell it from one over the cap.
  EXPECT_EQ(read_file_capped(workspace.path("absent.json"), 9, "too large").error().kind(), ErrorKind::not_found);
}

}  // namespace
}  // namespace zuvo
