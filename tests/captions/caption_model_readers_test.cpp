/*
 * Checks how JSON becomes caption layers, cues, text centres, bottom gradients and avoid regions,
 * and which message a faulty input gets. The first four can be read along two routes, from an
 * already parsed value or straight from text, and two helpers reduce either route to "ok" or one
 * line of error. The same faults go through both: the messages must agree, and the text route adds
 * the line and column. Other tests cover accepted forms, such as nulls and positional lists, and
 * repeated keys, which only the text route can notice.
 */
#include "captions/caption_model_readers.h"

#include <gtest/gtest.h>

#include <string>

namespace zuvo {
namespace {

// The record a text reads into; from a value, a layer is read as the only entry of a layer list.
enum class CaptionRecordKind { layer, cue, center, gradient };

// The value readers for layers and cues take a whole list, so the record is wrapped in an array of
// one. Centres and gradients are passed as they are, because their readers take a single record.
std::string caption_reading_from_value(CaptionRecordKind kind, const Json& value) {
  switch (kind) {
    case CaptionRecordKind::layer: {
      auto read = caption_layer_from_value(Json::array({value}));
      return read.ok() ? "ok" : read.error().single_line();
    }
    case CaptionRecordKind::cue: {
      auto read = caption_cues_from_value(Json::array({value}));
      return read.ok() ? "ok" : read.error().single_line();
    }
    case CaptionRecordKind::center: {
      auto read = text_center_from_value(value);
      return read.ok() ? "ok" : read.error().single_line();
    }
    case CaptionRecordKind::gradient: {
      auto read = bottom_gradient_from_value(value);
      return read.ok() ? "ok" : read.error().single_line();
    }
  }
  // Reached only if the kind is outside the enumeration, as each named kind returns inside the
  // switch. A new kind needs a case in both helpers.
  return "unreachable";
}

// The text readers take one bare record for all four kinds, so nothing is wrapped and the
// positions count from the start of the given text. The lambda is generic because each reader
// returns a different result type.
std::string caption_reading_from_text(CaptionRecordKind kind, std::string_view text) {
  const auto outcome = [](const auto& read) { return read.ok() ? std::string("ok") : read.error().single_line(); };
  switch (kind) {
    case CaptionRecordKind::layer: return outcome(caption_layer_from_json(text));
    case CaptionRecordKind::cue: return outcome(caption_cue_from_json(text));
    case CaptionRecordKind::center: return outcome(text_center_from_json(text));
    case CaptionRecordKind::gradient: return outcome(bottom_gradient_from_json(text));
  }
  return "unreachable";
}

TEST(CaptionModelReadersTest, RefusesFaultsFromValuesAndFromTextWithPositions) {
  using K = CaptionRecordKind;
  // A record may be an object or a list with all its elements; other JSON types are refused. Null
  // is refused for cues, transcribe and style, which may be left out but not nulled. Counts must
  // be written as integers: 2.0 and 1e3 are whole numbers but parse as floating point, so the
  // second is reported as `1000.0`. Enumeration names are case-sensitive.
  const struct {
    K kind;
    const char* json;
    const char* message;
    // Lines and columns start at 1, and the column is that of the last character read. A wrong
    // value is reported at its own end: in `  "cues": null` the null fills columns 11 to 14,
    // giving 14. A missing field or a short list is noticed only at the closing brace or bracket,
    // so the position points there.
    const char* position;
  } refused[] = {
      {K::layer, "{\n  \"cues\": []\n}", "missing field `name`", " at line 3 column 1"},
      {K::layer, "{\n  \"name\": \"a\",\n  \"cues\": null\n}", "invalid type: null, expected a sequence",
       " at line 3 column 14"},
      {K::layer, "{\n  \"name\": \"a\",\n  \"transcribe\": null\n}", "invalid type: null, expected a boolean",
       " at line 3 column 20"},
      {K::layer, "{\n  \"name\": \"a\",\n  \"style\": null\n}", "invalid type: null, expected struct CaptionStyle",
       " at line 3 column 15"},
      {K::layer, "{\n  \"name\": \"a\",\n  \"transcribe\": \"true\"\n}",
       "invalid type: string \"true\", expected a boolean", " at line 3 column 22"},
      {K::layer, "{\n  \"name\": \"a\",\n  \"words_per_cue\": 2.0\n}",
       "invalid type: floating point `2.0`, expected usize", " at line 3 column 22"},
      {K::layer, "{\n  \"name\": \"a\",\n  \"words_per_cue\": -1\n}", "invalid value: integer `-1`, expected usize",
       " at line 3 column 21"},
      {K::layer, "{\n  \"name\": \"a\",\n  \"words_per_cue\": 1e3\n}",
       "invalid type: floating point `1000.0`, expected usize", " at line 3 column 22"},
      {K::layer, "{\n  \"name\": 7\n}", "invalid type: integer `7`, expected a string", " at line 2 column 11"},
      {K::layer, "[null, null,\n \"a\"]", "invalid length 3, expected struct CaptionLayer with 8 elements",
       " at line 2 column 5"},
      {K::layer, "\"layer\"", "invalid type: string \"layer\", expected struct CaptionLayer", " at line 1 column 7"},
      {K::layer, "{\"name\": \"a\",\n \"style\": {\"shadow\": \"Soft\"}}",
       "unknown variant `Soft`, expected one of `none`, `soft`, `hard`", " at line 2 column 27"},
      {K::layer, "{\"name\": \"a\", \"cues\": [\n  {\"start_seconds\": 0, \"end_seconds\": 1, \"text\": \"hi\"},\n"
                 "  {\"start_seconds\": 1,\n   \"end_seconds\": 2}\n]}",
       "missing field `text`", " at line 4 column 20"},
      {K::layer, "{\"name\": \"a\", \"cues\": {\"text\": \"hi\"}}",
       "invalid type: map, expected a sequence", " at line 1 column 36"},
      {K::cue, "{\n  \"start_seconds\": 0,\n  \"end_seconds\": 1\n}", "missing field `text`", " at line 4 column 1"},
      {K::cue, "{\"text\": \"hi\", \"end_seconds\": 1}", "missing field `start_seconds`", " at line 1 column 32"},
      {K::cue, "{\"text\": \"hi\", \"start_seconds\": \"0\",\n \"end_seconds\": 1}",
       "invalid type: string \"0\", expected f64", " at line 1 column 35"},
      {K::cue, "{\"text\": \"hi\", \"start_seconds\": 0, \"end_seconds\": 1,\n \"active_word_index\": 0.5}",
       "invalid type: floating point `0.5`, expected usize", " at line 2 column 25"},
      {K::cue, "{\"text\": \"hi\", \"start_seconds\": 0, \"end_seconds\": 1,\n \"position\": \"Top_Left\"}",
       "unknown variant `Top_Left`, expected one of `top_left`, `top_center`, `top_right`, `bottom_left`, "
       "`bottom_center`, `bottom_right`",
       " at line 2 column 23"},
      {K::cue, "{\"text\": \"hi\", \"start_seconds\": 0, \"end_seconds\": 1,\n \"text_color\": 16777215}",
       "invalid type: integer `16777215`, expected a string", " at line 2 column 23"},
      {K::cue, "[null, 0,\n 1]", "invalid length 3, expected struct CaptionCue with 6 elements",
       " at line 2 column 3"},
      {K::cue, "true", "invalid type: boolean `true`, expected struct CaptionCue", " at line 1 column 4"},
      {K::center, "{\n  \"x\": 0.5\n}", "missing field `y`", " at line 3 column 1"},
      {K::center, "[0.5]", "invalid length 1, expected struct TextCenter with 2 elements", " at line 1 column 5"},
      {K::center, "{\"x\": 0.5,\n \"y\": \"top\"}", "invalid type: string \"top\", expected f64", " at line 2 column 11"},
      {K::center, "0.5", "invalid type: floating point `0.5`, expected struct TextCenter", " at line 1 column 3"},
      {K::gradient, "{\n  \"opacity\": 0.2\n}", "missing field `height_fraction`", " at line 3 column 1"},
      {K::gradient, "{\"height_fraction\": 0.2}", "missing field `opacity`", " at line 1 column 24"},
      {K::gradient, "[0.2,\n 0.1]", "invalid length 2, expected struct BottomGradient with 3 elements",
       " at line 2 column 5"},
      {K::gradient, "{\"height_fraction\": 0.2, \"opacity\": 0.1,\n \"curve_exponent\": \"2\"}",
       "invalid type: string \"2\", expected f64", " at line 2 column 22"},
      {K::gradient, "\"soft\"", "invalid type: string \"soft\", expected struct BottomGradient",
       " at line 1 column 6"},
  };
  for (const auto& c : refused) {
    // Each row runs twice, so a change of wording in one route alone breaks the test. The value
    // route has no position to give, as parsing has already discarded the text.
    EXPECT_EQ(caption_reading_from_value(c.kind, Json::parse(c.json)), c.message) << c.json;
    EXPECT_EQ(caption_reading_from_text(c.kind, c.json), std::string(c.message) + c.position) << c.json;
  }
}

// Covers input that must be accepted, including values that a later stage may refuse. The readers
// check shape and type, so a count of 0 or an overlong name passes here.
TEST(CaptionModelReadersTest, ReadsDefaultsNullsAndPositionalForms) {
  // Only a name: no cues, no transcription, the empty style (layout refuses the empty cue list later).
  auto only_name = caption_layer_from_json("{\"name\": \"Titles\"}");
  ASSERT_TRUE(only_name.ok()) << only_name.error().single_line();
  EXPECT_EQ(only_name->name, "Titles");
  EXPECT_TRUE(only_name->cues.empty());
  EXPECT_FALSE(only_name->transcribe);
  // A left-out style has to equal a default one in all compared fields, so a reader that filled in
  // values of its own would fail here.
  EXPECT_EQ(only_name->style, CaptionStyle{});
  EXPECT_FALSE(only_name->words_per_cue.has_value());

  // Optional members given null are unset; the range of words_per_cue is the render's to check.
  const char* nulls_and_counts = R"([
    {"name": "a", "typing_seconds": null, "transcript_path": null, "style_path": null, "words_per_cue": null},
    {"name": "b", "transcribe": true, "words_per_cue": 0},
    {"name": "c", "transcript_path": "t.json", "words_per_cue": 13, "other": [1, 2]}
  ])";
  // The value route returns the full list in input order. The third entry also carries the unknown
  // member "other", which is skipped without an error.
  auto layers = caption_layer_from_value(Json::parse(nulls_and_counts));
  ASSERT_TRUE(layers.ok()) << layers.error().single_line();
  ASSERT_EQ(layers->size(), 3u);
  EXPECT_FALSE((*layers)[0].typing_seconds.has_value());
  EXPECT_FALSE((*layers)[0].transcript_path.has_value());
  EXPECT_EQ((*layers)[1].words_per_cue, std::optional<Usize>(0));
  EXPECT_EQ((*layers)[2].words_per_cue, std::optional<Usize>(13));
  EXPECT_EQ((*layers)[2].transcript_path, "t.json");

  // 27 letters of three bytes each: 81 bytes, read here and refused by planning.
  std::string long_name;
  for (int i = 0; i < 27; ++i) long_name += "\xE3\x81\x82";
  // Building the text through the JSON library yields a valid object with one member, whatever
  // quoting the name needs.
  auto long_named = caption_layer_from_json(Json{{"name", long_name}}.dump());
  ASSERT_TRUE(long_named.ok());
  EXPECT_EQ(long_named->name.size(), 81u);

  // Positional layer and cue, an enumeration in its tagged form.
  auto positional = caption_layer_from_json(
      "[\"t.json\", null, \"Words\",\n [[2, 1.5, 2.5, \"big news\", \"#FFCC00\", {\"top_left\": null}]],\n"
      " false, 3, {\"uppercase\": true}, 0.25]");
  // A positional layer has eight places, and optional ones still need a null to hold theirs. The
  // order is fixed: the transcript path comes first, the name third, the cues fourth, and the
  // typing time last. The cue inside is positional too and starts with the active word index, not
  // with the times.
  ASSERT_TRUE(positional.ok()) << positional.error().single_line();
  CaptionLayer expected;
  expected.transcript_path = "t.json";
  expected.name = "Words";
  expected.cues = {CaptionCue{.active_word_index = Usize(2),
                              .start_seconds = 1.5,
                              .end_seconds = 2.5,
                              .text = "big news",
                              .text_color = "#FFCC00",
                              .position = CaptionPosition::top_left}};
  expected.words_per_cue = Usize(3);
  expected.style.uppercase = true;
  expected.typing_seconds = 0.25;
  // Compares the whole record, so a value that landed in a neighbouring place would show even if
  // its type fitted.
  EXPECT_EQ(*positional, expected);

  // For a centre or a gradient, null means that there is none: the read succeeds and holds an
  // empty optional. This differs from null for a layer's style, which is an error.
  auto absent_center = text_center_from_value(Json(nullptr));
  ASSERT_TRUE(absent_center.ok());
  EXPECT_FALSE(absent_center->has_value());
  auto center = text_center_from_value(Json::parse("[0, 1]"));
  ASSERT_TRUE(center.ok());
  // Integers are accepted where a floating point number is expected, and both ends of the range
  // from 0 to 1 can be read.
  EXPECT_EQ(*center, TextCenter({0, 1}));

  auto absent_gradient = bottom_gradient_from_value(Json(nullptr));
  ASSERT_TRUE(absent_gradient.ok());
  EXPECT_FALSE(absent_gradient->has_value());
  // The exponent may be null but its place must be filled: the same list with only two elements is
  // refused as having invalid length.
  auto gradient = bottom_gradient_from_json("[0.4, 0.3, null]");
  ASSERT_TRUE(gradient.ok());
  EXPECT_EQ(*gradient, (BottomGradient{0.4, 0.3, std::nullopt}));
}

// Parsing into a value keeps the last of two equal keys, so the reader sees only `"transcribe":
// true` and cannot know of the first. The text reader meets both keys in turn and stops at the
// second; column 14 is the end of the repeated key, before its value is read.
TEST(CaptionModelReadersTest, RepeatedKeysAreRefusedOnlyInText) {
  const char* repeated = "{\"name\": \"a\",\n  \"transcribe\": false,\n  \"transcribe\": true}";
  auto from_value = caption_layer_from_value(Json::array({Json::parse(repeated)}));
  ASSERT_TRUE(from_value.ok());
  EXPECT_TRUE((*from_value)[0].transcribe);
  EXPECT_EQ(caption_reading_from_text(CaptionRecordKind::layer, repeated),
            "duplicate field `transcribe` at line 3 column 14");
  EXPECT_EQ(caption_reading_from_text(CaptionRecordKind::cue,
                                      "{\"text\": \"a\", \"start_seconds\": 0,\n \"end_seconds\": 1, \"text\": \"b\"}"),
            "duplicate field `text` at line 2 column 25");
  // The ninth element of an eight-place list counts as trailing characters, at the position of
  // that element, whereas a list that is too short is reported by its length.
  EXPECT_EQ(caption_reading_from_text(CaptionRecordKind::layer, "[null, null, \"a\", [], false, null, {}, null,\n 1]"),
            "trailing characters at line 2 column 2");
}

// The three entries mix the accepted forms: objects with keys in free order, positional lists, and
// a rectangle in either form inside either kind of region. The unknown member "note" is ignored.
TEST(CaptionModelReadersTest, ReadsAvoidRegionsFromValues) {
  auto regions = avoid_regions_from_value(Json::parse(R"([
    {"start_seconds": 0, "end_seconds": 2.5, "kind": "face", "rect": {"x": 0, "y": 0, "width": 1, "height": 1}},
    [1, 2, {"platform_interface": null}, [0.1, 0.8, 0.5, 0.2]],
    {"kind": "logo", "rect": [0.9, 0, 0.1, 0.1], "end_seconds": 4, "start_seconds": 3, "note": "ignored"}
  ])"));
  ASSERT_TRUE(regions.ok()) << regions.error().single_line();
  // Positional order is start, end, kind, rectangle, and within the rectangle x, y, width, height,
  // the same order as these initialisers.
  const std::vector<AvoidRegion> expected = {
      {0, 2.5, AvoidRegionKind::face, {0, 0, 1, 1}},
      {1, 2, AvoidRegionKind::platform_interface, {0.1, 0.8, 0.5, 0.2}},
      {3, 4, AvoidRegionKind::logo, {0.9, 0, 0.1, 0.1}},
  };
  EXPECT_EQ(*regions, expected);
  // Display names are a separate spelling from the JSON names: "Face" is what is shown, yet as
  // input it is refused below in favour of "face".
  EXPECT_EQ(avoid_region_kind_display_name(AvoidRegionKind::platform_interface), "PlatformInterface");
  EXPECT_EQ(avoid_region_kind_display_name(AvoidRegionKind::face), "Face");

  // The list itself, a region and its rectangle can each be at fault. A fault in the rectangle is
  // reported in its own terms, such as 3 elements instead of 4, without saying which region held
  // it.
  const struct {
    const char* json;
    const char* message;
  } refused[] = {
      {R"([{"start_seconds": 0, "end_seconds": 1, "kind": "Face", "rect": [0, 0, 1, 1]}])",
       "unknown variant `Face`, expected one of `face`, `subject`, `logo`, `platform_interface`"},
      {R"([{"start_seconds": 0, "end_seconds": 1, "kind": "face"}])", "missing field `rect`"},
      {R"([[0, 1, "face"]])", "invalid length 3, expected struct AvoidRegion with 4 elements"},
      {R"([[0, 1, "face", [0, 0, 1]]])", "invalid length 3, expected struct NormalizedRect with 4 elements"},
      {R"([[0, 1, "face", {"x": 0, "y": 0, "width": 1}]])", "missing field `height`"},
      {R"([[0, 1, "face", "full"]])", "invalid type: string \"full\", expected struct NormalizedRect"},
      {R"([[0, 1, 3, [0, 0, 1, 1]]])", "invalid type: integer `3`, expected string or map"},
      {R"(["face"])", "invalid type: string \"face\", expected struct AvoidRegion"},
      {R"({"kind": "face"})", "invalid type: map, expected a sequence"},
  };
  for (const auto& c : refused) {
    auto read = avoid_regions_from_value(Json::parse(c.json));
    // Stops the test at the first input that is wrongly accepted, because there would be no error
    // to read on the next line.
    ASSERT_FALSE(read.ok()) << c.json;
    EXPECT_EQ(read.error().single_line(), c.message) << c.json;
  }
}

}  // namespace
}  // namespace zuvo
