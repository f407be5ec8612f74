/*
 * Checks how clip ranges, render quality words and playback speeds are read from JSON, how ranges
 * are written back, and when a list of kept ranges fits a media duration. Reading and judging a
 * range are separate stages: the reader takes a range that ends before it starts, and the later
 * validation against the media refuses it. Playback speed is tested through a one-field record
 * defined here, so that reading, default and field check run together. Most tables compare exact
 * strings, which makes the wording of the errors part of what is tested.
 */
#include "video/args/time_range.h"

#include <limits>

#include <gtest/gtest.h>

#include "support/float_limits.h"

namespace zuvo {
namespace {

// The smallest record that can carry the speed check. read_record and record_schema need only its
// name and its field list. The member is a plain double, not an optional, so a missing key leaves
// 1.0 in place while an explicit null is refused.
struct SpeedArgs {
  double playback_speed = 1.0;
  static constexpr std::string_view record_name = "SpeedArgs";
  static constexpr auto fields() {
    // `schema_default` publishes the member's initial value, 1.0, and `checked` attaches the range
    // test that runs during the read.
    return std::tuple{field("playback_speed", &SpeedArgs::playback_speed, "Speed.")
                          .schema_default()
                          .checked(validate_playback_speed)};
  }
};

// std::to_string prints six decimals, so the range [2, 7.5] becomes "2.000000..7.500000".
std::string outcome(const Result<ClipRange>& range) {
  if (!range.ok()) return range.error().message();
  return std::to_string(range->start_seconds) + ".." + std::to_string(range->end_seconds);
}

TEST(TimeRangeTest, ClipRangeForms) {
  // Covers the array and the object form. The object from 5 to 1 is accepted, unknown `note`
  // included, because the reader does not compare the two ends. For an empty object the first
  // field in order, `start_seconds`, is the one reported.
  const struct {
    const char* json;
    const char* expected;
  } cases[] = {
      {"[2, 7.5]", "2.000000..7.500000"},
      {"[2]", "invalid length 1, expected struct ClipRange with 2 elements"},
      {"[1, 2, 3]", "invalid length 3, expected fewer elements in array"},
      {R"({"end_seconds": 1})", "missing field `start_seconds`"},
      {"{}", "missing field `start_seconds`"},
      {R"({"start_seconds": 5, "end_seconds": 1, "note": "x"})", "5.000000..1.000000"},
      {R"({"start_seconds": "5", "end_seconds": 1})", "invalid type: string \"5\", expected f64"},
      {R"(["a", 1])", "invalid type: string \"a\", expected f64"},
      {"3", "invalid type: integer `3`, expected struct ClipRange"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(parse_clip_range(Json::parse(c.json))), c.expected) << c.json;
}

TEST(TimeRangeTest, ClipRangeWriters) {
  // JSON has no infinity, so an open end is written as null.
  const ClipRange open_end{1.0, std::numeric_limits<double>::infinity()};
  EXPECT_EQ(to_compact_json(write_clip_range(open_end)), R"({"start_seconds":1.0,"end_seconds":null})");
  // The two writers differ in key order: the one above puts start before end, and this one puts
  // `end_seconds` first. Text comparisons depend on which one was used.
  EXPECT_EQ(to_compact_json(clip_range_to_value({1.5, 4.0})), R"({"end_seconds":4.0,"start_seconds":1.5})");
  EXPECT_EQ(to_compact_json(write_kept_ranges({})), "[]");
}

TEST(TimeRangeTest, RenderQualityWords) {
  EXPECT_EQ(parse_render_quality("standard").value(), RenderQuality::standard);
  EXPECT_EQ(parse_render_quality(Json::parse(R"({"draft": null})")).value(), RenderQuality::draft);
  // The words are matched with their case, so "Draft" is not taken for "draft".
  EXPECT_EQ(parse_render_quality("Draft").error().message(), "unknown variant `Draft`, expected `draft` or `standard`");
  EXPECT_EQ(effective_quality(std::nullopt), RenderQuality::draft);
  SchemaDefs defs;
  // Called for its effect on `defs`, where it stores the definition under the type's name.
  Codec<RenderQuality>::schema(defs);
  EXPECT_EQ(defs.defs["RenderQuality"]["oneOf"][0],
            Json::parse(R"({"type":"string","const":"draft","description":"Fast, smaller preview suitable for review."})"));
}

TEST(TimeRangeTest, PlaybackSpeedRange) {
  const std::string message = "playback_speed must be finite and between 0.25 and 4.0";
  // Both limits are included: 0.25 and 4 pass, 0.2499 and 4.0001 do not. Values of the wrong type
  // give the type error, not the range message, because the check needs a number to work on.
  const struct {
    const char* json;
    std::string expected;
  } cases[] = {
      {R"({"playback_speed": 0.25})", "0.25"},
      {R"({"playback_speed": 4})", "4.0"},
      {R"({"playback_speed": 2})", "2.0"},
      {R"({})", "1.0"},
      {R"({"playback_speed": 0.2499})", message},
      {R"({"playback_speed": 4.0001})", message},
      {R"({"playback_speed": "1.5"})", "invalid type: string \"1.5\", expected f64"},
      {R"({"playback_speed": null})", "invalid type: null, expected f64"},
  };
  for (const auto& c : cases) {
    const auto read = read_record<SpeedArgs>(Json::parse(c.json));
    // Dumping through Json shows that the integer 4 was stored as a double, since it prints as
    // "4.0".
    EXPECT_EQ(read.ok() ? Json(read->playback_speed).dump() : read.error().message(), c.expected) << c.json;
  }
  const Json schema = record_schema<SpeedArgs>()["properties"]["playback_speed"];
  EXPECT_EQ(schema["default"].dump(), "1.0");
  // The schema does not state the lower limit, so a client learns it from the refusal.
  EXPECT_FALSE(schema.contains("minimum"));
}

TEST(TimeRangeTest, KeepRangesAgainstTheMedia) {
  // An end may pass the duration by a small tolerance: for 10 s, 10.005 is accepted and 10.02 is
  // not. Ranges may touch, as 0 to 2 and 2 to 4 do, but not overlap. An infinite end is reported
  // as non-finite, not as too long, so that test comes earlier. Messages count ranges from 0.
  const struct {
    std::vector<ClipRange> ranges;
    double duration;
    const char* message;  // empty: accepted
  } cases[] = {
      {{}, 10, "keep_ranges must contain at least one range"},
      {{{0, 10.005}}, 10, ""},
      {{{0, 10.02}}, 10, "range 0 exceeds media duration 10"},
      {{{0, 1}, {2, 12.6}}, 12.5, "range 1 exceeds media duration 12.5"},
      {{{0, 2}, {2, 4}}, 10, ""},
      {{{0, 2}, {1.9, 4}}, 10, "keep_ranges must be ordered and non-overlapping"},
      {{{3, 4}, {1, 2}}, 10, "keep_ranges must be ordered and non-overlapping"},
      {{{0, 1}, {testing::kNan, 2}}, 10, "range 1 contains a non-finite timestamp"},
      {{{0, testing::kInf}}, 10, "range 0 contains a non-finite timestamp"},
      {{{-0.1, 1}}, 10, "range 0 must have 0 <= start_seconds < end_seconds"},
      {{{2, 2}}, 10, "range 0 must have 0 <= start_seconds < end_seconds"},
      // A range's own faults come before its order against the previous one.
      {{{0, 5}, {1, 0.5}}, 10, "range 1 must have 0 <= start_seconds < end_seconds"},
  };
  for (const auto& c : cases) {
    const auto checked = validate_keep_ranges(c.ranges, c.duration);
    if (std::string(c.message).empty()) {
      EXPECT_TRUE(checked.ok()) << checked.error().single_line();
    } else {
      // The next line reads the error, which exists only after a failure. ASSERT leaves the whole
      // test here, so later rows do not run.
      ASSERT_FALSE(checked.ok()) << c.message;
      EXPECT_EQ(checked.error().single_line(), c.message);
    }
  }
}

}  // namespace
}  // namespace zuvo
