// The caption render's argument record: its reader in both forms and its input schema.
#include "video/args/render_captions_args.h"

#include <gtest/gtest.h>

#include "base/record.h"

namespace zuvo {
namespace {

// Checks the caption render's arguments from the accepted input forms through to the published
// schema. Cases are derived from one object holding only the four required fields, and
// caption_args_failure reduces each read to "<ok>" or its error text. A record may also arrive as
// an array of 13 values in declaration order; the tests read both forms and compare them by
// writing them back. The schema is compared in two parts, the body against a golden value and the
// definitions against those of the individual types.
Json minimal_caption_args() {
  return Json::parse(R"({"input_path":"in.mp4","creative_prompt":"bold captions","avoid_regions":[],
                         "output_name":"out.mp4"})");
}

// The single-line error is used so that each outcome fits a plain string comparison in the table.
std::string caption_args_failure(const Json& json) {
  const auto read = read_record<RenderCaptionsArgs>(json);
  return read.ok() ? "<ok>" : read.error().single_line();
}

TEST(RenderCaptionsArgsTest, ReaderCases) {
  // Returns the changed arguments and not the outcome, so the results can be altered further or
  // placed in the table. The value is JSON text: a string needs its own quotes, as in
  // R"("brief")".
  const auto with = [](const char* key, const char* value) {
    Json args = minimal_caption_args();
    args[key] = Json::parse(value);
    return args;
  };
  // Can drop several required fields at once, which is how the table shows the one reported first.
  const auto without = [](std::initializer_list<const char*> keys) {
    Json args = minimal_caption_args();
    for (const char* key : keys) args.erase(key);
    return args;
  };
  // Fills both `layers` and `cues`, the latter with a cue in positional form. Reading accepts the
  // pair, since the record reader does not weigh one field against the other.
  Json both_forms = with("layers", R"([{"name":"a"}])");
  both_forms["cues"] = Json::parse(R"([[null, 0, 1, "Hi", null, null]])");
  // The value is put back under a key that differs only in case. Keys match exactly, so it counts
  // as unknown and input_path is still missing.
  Json capitalised = without({"input_path"});
  capitalised["Input_Path"] = "in.mp4";
  // Values by position, from playback_speed 1 to output_name "o.mp4"; only the last, quality, is
  // absent. An object may leave quality out, but an array must hold a null in its place, so twelve
  // values are refused.
  Json twelve = Json::array({1, Json::array(), "summary", "in.mp4", "p", Json::array(), Json::object(),
                             Json::array(), nullptr, nullptr, Json::array(), "o.mp4"});
  // Two nulls are added: the first completes the 13 fields and the second is one too many.
  Json fourteen = twelve;
  fourteen.push_back(nullptr);
  fourteen.push_back(nullptr);
  // Has the full 13 values, so the length check passes and the speed of 4.5 is what gets refused.
  // This shows that the 0.25 to 4.0 limit also covers the array form.
  Json fast_array = twelve;
  fast_array[0] = 4.5;
  fast_array.push_back(nullptr);
  // Nulls fall into two groups. canvas, bottom_gradient and quality are optionals and take null as
  // not given. playback_speed, cues, style and layers may be left out, but they hold plain values,
  // so null is a type error. The speed limits are inclusive: 0.25 and 4.0 read, while 0.2 and 4.01
  // are refused.
  const struct {
    const char* name;
    // Where two required fields are missing, the one reported follows declaration order:
    // input_path before output_name, and creative_prompt before output_name.
    Json args;
    std::string outcome;
  } cases[] = {
      {"without avoid_regions", without({"avoid_regions"}), "missing field `avoid_regions`"},
      {"input_path is named before output_name", without({"output_name", "input_path"}),
       "missing field `input_path`"},
      {"then the prompt", without({"creative_prompt", "output_name"}), "missing field `creative_prompt`"},
      {"integer speed", with("playback_speed", "2"), "<ok>"},
      {"lowest speed", with("playback_speed", "0.25"), "<ok>"},
      {"highest speed", with("playback_speed", "4.0"), "<ok>"},
      {"too fast", with("playback_speed", "4.01"), "playback_speed must be finite and between 0.25 and 4.0"},
      {"too slow", with("playback_speed", "0.2"), "playback_speed must be finite and between 0.25 and 4.0"},
      {"null speed", with("playback_speed", "null"), "invalid type: null, expected f64"},
      {"null canvas", with("canvas", "null"), "<ok>"},
      {"null gradient", with("bottom_gradient", "null"), "<ok>"},
      {"null quality", with("quality", "null"), "<ok>"},
      {"null cues", with("cues", "null"), "invalid type: null, expected a sequence"},
      {"null style", with("style", "null"), "invalid type: null, expected struct CaptionStyle"},
      {"null layers", with("layers", "null"), "invalid type: null, expected a sequence"},
      {"null input path", with("input_path", "null"), "invalid type: null, expected a string"},
      {"number prompt", with("creative_prompt", "3"), "invalid type: integer `3`, expected a string"},
      {"unknown detail", with("response_detail", R"("brief")"),
       "unknown variant `brief`, expected `summary` or `full`"},
      {"a key differing in case", capitalised, "missing field `input_path`"},
      {"cues and layers both: the render's to refuse", both_forms, "<ok>"},
      {"twelve values", twelve, "invalid length 12, expected struct RenderCaptionsArgs with 13 elements"},
      {"fourteen values", fourteen, "invalid length 14, expected fewer elements in array"},
      {"array speed checked too", fast_array, "playback_speed must be finite and between 0.25 and 4.0"},
      {"neither object nor array", Json("x"), "invalid type: string \"x\", expected struct RenderCaptionsArgs"},
  };
  // The case name is printed on failure, since several rows share the same expected text.
  for (const auto& c : cases) EXPECT_EQ(caption_args_failure(c.args), c.outcome) << c.name;
}

TEST(RenderCaptionsArgsTest, DefaultsAndTheArrayFormReadLikeTheObject) {
  const auto read = read_record<RenderCaptionsArgs>(minimal_caption_args());
  ASSERT_TRUE(read.ok()) << read.error().single_line();
  // From here on, the values come from the record's defaults, because the input holds only the
  // required fields.
  EXPECT_EQ(read->playback_speed, 1.0);
  EXPECT_TRUE(read->audio_effects.empty());
  EXPECT_EQ(read->response_detail, CaptionResponseDetail::summary);
  EXPECT_TRUE(read->cues.empty());
  // Compares the whole style with a default-constructed one, so a style field that gained a value
  // during reading would show up.
  EXPECT_EQ(read->style, CaptionStyle{});
  EXPECT_TRUE(read->layers.empty());
  // Any one of the three being set makes the expression true, so all must be empty.
  EXPECT_FALSE(read->bottom_gradient || read->canvas || read->quality);

  // Sets all 13 fields and mixes nested forms: the sound effect, the cue and the canvas are
  // positional arrays, while the avoid region and its rectangle are objects. The same nested
  // values are reused in the array form below.
  const Json object = Json::parse(R"({
    "playback_speed": 2, "audio_effects": [["fx.wav", 0.5, 1, -6]], "response_detail": "full",
    "input_path": "in.mp4", "creative_prompt": " hi ", "cues": [[null, 0, 1, "Hi", null, "top_center"]],
    "style": {"uppercase": true}, "layers": [], "bottom_gradient": null, "canvas": [640, 360, 30],
    "avoid_regions": [{"start_seconds": 0, "end_seconds": 1, "kind": "face",
                       "rect": {"x": 0.1, "y": 0.1, "width": 0.2, "height": 0.2}}],
    "output_name": "out.mov", "quality": "standard"})");
  Json array = Json::array();
  // Must follow the record's declaration order, since the array form has no names to go by. A
  // swapped pair would put a value into the wrong field or have it refused for its type.
  for (const char* key : {"playback_speed", "audio_effects", "response_detail", "input_path", "creative_prompt",
                          "cues", "style", "layers", "bottom_gradient", "canvas", "avoid_regions", "output_name",
                          "quality"}) {
    // Copies the value as it stands, so bottom_gradient's null keeps its slot and the later values
    // do not shift.
    array.push_back(object[key]);
  }
  const auto from_object = read_record<RenderCaptionsArgs>(object);
  const auto from_array = read_record<RenderCaptionsArgs>(array);
  ASSERT_TRUE(from_object.ok()) << from_object.error().single_line();
  ASSERT_TRUE(from_array.ok()) << from_array.error().single_line();
  // Equality alone would also hold if both forms lost the same value, so the lines below check
  // some fields against the input.
  EXPECT_EQ(write_record(*from_object), write_record(*from_array));
  EXPECT_EQ(from_array->playback_speed, 2.0);
  // The canvas came in as [640, 360, 30], so its third value must land in the frame rate.
  EXPECT_EQ(from_array->canvas->fps.value, 30u);
  EXPECT_EQ(from_array->quality, RenderQuality::standard);
  // The spaces around the prompt are kept: reading does not trim it.
  EXPECT_EQ(from_array->creative_prompt, " hi ");
}

TEST(RenderCaptionsArgsTest, SchemaMatchesItsGolden) {
  const Json schema = record_schema<RenderCaptionsArgs>();
  // Only the four fields without a default or an optional type are required. The three optionals
  // are published as either a reference or null and carry no default, while the defaulted ones
  // show their value. For style, that value is the whole object with its 16 members set to null,
  // so a new style field changes this golden too. The description texts are compared character for
  // character, including their line breaks.
  const Json golden = Json::parse(R"({
    "$schema": "https://json-schema.org/draft/2020-12/schema",
    "type": "object",
    "properties": {
      "playback_speed": {"type": "number", "format": "double", "default": 1.0,
        "description": "Whole-result speed0.25..4, default1, with pitch-preserving audio. All input\ncues/effects/typing/avoid timestamps are BEFORE speed and scale together.\nApplied inside this encode; do not also speed the input or divide cue times."},
      "audio_effects": {"type": "array", "items": {"$ref": "#/$defs/AudioEffect"}, "default": [],
        "description": "Optional prompt-requested sound effects mixed under existing speech. Empty by default."},
      "response_detail": {"$ref": "#/$defs/CaptionResponseDetail", "default": "summary",
        "description": "Summary (default) avoids echoing the prompt and hundreds of cues. Full preserves the previous response. Both save the complete report locally."},
      "input_path": {"type": "string",
        "description": "Workspace-relative source video. Its picture and audio timeline are preserved."},
      "creative_prompt": {"type": "string",
        "description": "Original natural-language creative direction, persisted for auditability. Codex resolves it into the typed fields below."},
      "cues": {"type": "array", "items": {"$ref": "#/$defs/CaptionCue"}, "default": [],
        "description": "Ordered, non-overlapping caption cues derived from the transcript."},
      "style": {"$ref": "#/$defs/CaptionStyle",
        "description": "Global caption styling. Individual cues may override colour and position.",
        "default": {"highlight_color": null, "font": null, "font_size_percent": null, "max_width_percent": null,
          "text_color": null, "outline_color": null, "background_color": null, "background_opacity": null,
          "uppercase": null, "position": null, "center": null, "outline_px": null, "shadow": null,
          "soft_shadow": null, "line_spacing": null, "placement": null}},
      "layers": {"type": "array", "items": {"$ref": "#/$defs/CaptionLayer"}, "default": [],
        "description": "Independent tracks, composited in order. Use instead of legacy cues/style."},
      "bottom_gradient": {"anyOf": [{"$ref": "#/$defs/BottomGradient"}, {"type": "null"}]},
      "canvas": {"anyOf": [{"$ref": "#/$defs/CaptionCanvas"}, {"type": "null"}],
        "description": "Optional output canvas. Aspect ratio must match the source; framing is preserved."},
      "avoid_regions": {"type": "array", "items": {"$ref": "#/$defs/AvoidRegion"},
        "description": "Time-scoped normalized rectangles that captions must not overlap, typically faces identified during frame review."},
      "output_name": {"type": "string",
        "description": "New MP4 or MOV filename written under .marlet/artifacts. Existing files are never overwritten."},
      "quality": {"anyOf": [{"$ref": "#/$defs/RenderQuality"}, {"type": "null"}],
        "description": "Render quality: draft or standard. Defaults to draft."}
    },
    "required": ["input_path", "creative_prompt", "avoid_regions", "output_name"]
  })");
  // Works on a copy, because the definitions in `schema` are still needed for the checks that
  // follow.
  Json without_defs = schema;
  without_defs.erase("$defs");
  EXPECT_EQ(without_defs, golden) << without_defs.dump(2);
  // Checks the golden text itself: its default style must list 16 members.
  EXPECT_EQ(golden["properties"]["style"]["default"].size(), 16u);
  // Every definition the record's types bring, each the one its own type publishes.
  EXPECT_EQ(schema["$defs"], (schema_definitions<AudioEffect, CaptionResponseDetail, CaptionCue, CaptionStyle,
                                                 CaptionLayer, BottomGradient, CaptionCanvas, AvoidRegion,
                                                 RenderQuality>()));
  // Collects just the names. The nine types listed above bring in others that they use, such as
  // NormalizedRect and TextShadow, for 20 definitions in all.
  std::vector<std::string> names;
  for (const auto& [name, definition] : schema["$defs"].items()) names.push_back(name);
  // The names are compared in sequence, so they must come out in alphabetical order as well as be
  // complete. A new nested type has to be added at its sorted place.
  EXPECT_EQ(names, (std::vector<std::string>{
                       "AudioEffect", "AvoidRegion", "AvoidRegionKind", "BottomGradient", "CaptionCanvas",
                       "CaptionCue", "CaptionFont", "CaptionFontSize", "CaptionLayer", "CaptionPlacement",
                       "CaptionPosition", "CaptionResponseDetail", "CaptionStyle", "FontFitPolicy", "FontSizeUnit",
                       "NormalizedRect", "RenderQuality", "SoftShadowStyle", "TextCenter", "TextShadow"}));
}

TEST(RenderCaptionsArgsTest, DescriptionNamesTheEngineTwice) {
  // Copied into a string so that the searches below can run on it.
  const std::string description(kRenderCaptionsDescription);
  // find returns npos when the text is absent, so "not equal" means the phrase is present. These
  // checks depend on exact wording, and rephrasing the description means updating them.
  EXPECT_NE(description.find("reference_height:prompt_canvas_height}; Zuvo converts with font metrics"),
            std::string::npos);
  EXPECT_NE(description.find("Codex resolves prose; Zuvo validates, renders"), std::string::npos);
  // Here npos is the wanted result: the description must stay on one line, without any newline.
  EXPECT_EQ(description.find('\n'), std::string::npos);
  // Fixes the closing words, so text added after them or a cut-off ending fails the test.
  EXPECT_TRUE(description.ends_with("writes an audit report without modifying source."));
}

}  // namespace
}  // namespace zuvo
