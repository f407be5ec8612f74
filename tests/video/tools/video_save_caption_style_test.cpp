// The caption-style save tool as the MCP server lists and answers it.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/artifact_listing.h"
#include "support/served_tools.h"
#include "video/engine/engine_context.h"

namespace zuvo {
namespace {

using SaveCaptionStyleToolTest = testing::ServedToolsTest;

// Expected schema for the style argument. Every property also admits null and there is no
// "required" list, which is why the tests below can pass {} as a complete style. Inside the raw
// literal, \n and \" reach the JSON parser as escapes, so a description that shows \n is compared
// with a real line break at that spot. The sequence of a closing parenthesis followed by a double
// quote would end the literal early.
constexpr const char* kCaptionStyleSchema = R"({
  "type": "object",
  "properties": {
    "highlight_color": {"type": ["string", "null"],
      "description": "Active spoken word colour, #RRGGBB. Unset means no highlighting."},
    "font": {"anyOf": [{"$ref": "#/$defs/CaptionFont"}, {"type": "null"}]},
    "font_size_percent": {"type": ["number", "null"], "format": "double",
      "description": "Legacy renderer font scale as a percent of frame height, not the height of visible ink.\nDefaults to 7.0 only when font_size is absent. Do not use for imported px sizes."},
    "font_size": {"anyOf": [{"$ref": "#/$defs/CaptionFontSize"}, {"type": "null"}],
      "description": "Prompt pixel size at a reference canvas height. For imported Chatcut prompts\npass unit=chatcut with the original number; the engine converts it using font metrics.\nMutually exclusive with font_size_percent."},
    "fit_policy": {"anyOf": [{"$ref": "#/$defs/FontFitPolicy"}, {"type": "null"}],
      "description": "New font_size defaults to preserve (fail if a word cannot fit), legacy sizes\ndefault to shrink. Only allow shrink when the prompt permits it."},
    "max_width_percent": {"type": ["number", "null"], "format": "double",
      "description": "Maximum card width as percent of frame width (10..96), including padding.\nUnset preserves the named-position default (44 or 78 percent)."},
    "text_color": {"type": ["string", "null"], "description": "Default text colour as #RRGGBB. Defaults to #FFFFFF."},
    "outline_color": {"type": ["string", "null"], "description": "Outline colour as #RRGGBB. Defaults to #000000."},
    "background_color": {"type": ["string", "null"], "description": "Optional caption-card colour as #RRGGBB."},
    "background_opacity": {"type": ["number", "null"], "format": "double",
      "description": "Caption-card opacity from 0.0 to 1.0. Defaults to 0.72."},
    "uppercase": {"type": ["boolean", "null"]},
    "position": {"anyOf": [{"$ref": "#/$defs/CaptionPosition"}, {"type": "null"}]},
    "center": {"anyOf": [{"$ref": "#/$defs/TextCenter"}, {"type": "null"}],
      "description": "Exact normalized centre, overriding the named anchor."},
    "outline_px": {"type": ["number", "null"], "format": "double",
      "description": "Outline width in pixels at 1080px frame width. Zero disables it."},
    "shadow": {"anyOf": [{"$ref": "#/$defs/TextShadow"}, {"type": "null"}],
      "description": "Independent shadow treatment. Defaults to legacy hard shadow."},
    "soft_shadow": {"anyOf": [{"$ref": "#/$defs/SoftShadowStyle"}, {"type": "null"}],
      "description": "Custom black soft shadow; requires shadow=\"soft\". Pixels are at 1080px width."},
    "line_spacing": {"type": ["number", "null"], "format": "double",
      "description": "Line spacing multiplier. Defaults to 1.18."},
    "placement": {"anyOf": [{"$ref": "#/$defs/CaptionPlacement"}, {"type": "null"}],
      "description": "exact (default) or avoid_regions. See CaptionPlacement."}
  }
})";

// Definitions that the "$ref" entries above resolve to, keyed by the name after "#/$defs/". Enum
// values without a description are grouped in one "enum" list, while each described value stands
// as its own "const" entry under "oneOf". Giving a plain value a description therefore changes the
// shape expected here, not just a string. JSON arrays compare in order, so the order of the values
// counts too.
constexpr const char* kStyleMemberSchemas = R"({
  "CaptionFont": {"oneOf": [
    {"type": "string", "enum": ["sans", "rounded", "serif", "mono", "poppins_extrabold", "montserrat_semibold",
                                "montserrat_bold", "montserrat_extrabold"]},
    {"type": "string", "const": "poppins_semibold",
     "description": "Bundled exact Poppins SemiBold, available offline on every platform."},
    {"type": "string", "const": "poppins_bold",
     "description": "Bundled exact Poppins Bold, available offline on every platform."}]},
  "CaptionFontSize": {"type": "object", "properties": {
    "unit": {"$ref": "#/$defs/FontSizeUnit"},
    "pixels": {"type": "number", "format": "double",
      "description": "Size in the specified unit at reference_height; positive, at most 25% of it."},
    "reference_height": {"type": "integer", "format": "uint32", "minimum": 0,
      "description": "Height of the prompt's reference canvas, e.g. 1920 for 1080x1920."}},
    "required": ["unit", "pixels", "reference_height"]},
  "FontSizeUnit": {"oneOf": [
    {"type": "string", "enum": ["visible_capital_height"]},
    {"type": "string", "const": "chatcut",
     "description": "Zuvo compatibility v1: interpret imported approximate Chatcut pixels as\nvisible capital-H height. Inferred from references, not official Chatcut units."},
    {"type": "string", "const": "em",
     "description": "Conventional font-em pixels, NOT points or visible capital height."}]},
  "FontFitPolicy": {"type": "string", "enum": ["preserve", "shrink"]},
  "CaptionPosition": {"type": "string",
    "enum": ["top_left", "top_center", "top_right", "bottom_left", "bottom_center", "bottom_right"]},
  "TextCenter": {"type": "object", "properties": {"x": {"type": "number", "format": "double"},
                                                   "y": {"type": "number", "format": "double"}},
                 "required": ["x", "y"]},
  "TextShadow": {"type": "string", "enum": ["none", "soft", "hard"]},
  "SoftShadowStyle": {"type": "object", "properties": {
    "opacity": {"type": "number", "format": "double", "description": "Opacity, 0..1."},
    "blur_px": {"type": "number", "format": "double",
      "description": "Gaussian blur sigma, 0..30px at 1080px frame width. Zero is unblurred."},
    "offset_x_px": {"type": "number", "format": "double",
      "description": "Signed offset, -30..30px at 1080px frame width."},
    "offset_y_px": {"type": "number", "format": "double"}},
    "required": ["opacity", "blur_px", "offset_x_px", "offset_y_px"]},
  "CaptionPlacement": {"oneOf": [
    {"type": "string", "const": "exact",
     "description": "Honour the requested position; if it collides, fail and name the nearest safe centre."},
    {"type": "string", "const": "avoid_regions",
     "description": "Move a colliding or off-frame card to the nearest safe position (same size and\ntext, vertical moves first) and report the move. Use when the prompt asks to keep\ntext clear of faces/UI rather than giving exact coordinates."}]}
})";

// Compares the complete input schema rather than samples of it, so a new field, a reworded
// description or a reordered enum in the tool's arguments has to be matched by the two literals
// above.
TEST_F(SaveCaptionStyleToolTest, ListedWithItsDescriptionHintsAndSchema) {
  const Json tool = listed("video_save_caption_style");
  EXPECT_EQ(tool["description"],
            "Save a reusable caption style as immutable local JSON. Prompt-specified properties can override it via "
            "layer.style when rendering with layer.style_path. No dialogue or timestamps are saved.");
  EXPECT_EQ(tool["annotations"], writing_hints());
  // The style schema is added as one more sibling definition because every "$ref" is resolved from
  // the document root. Nested inside another definition, "#/$defs/CaptionStyle" would point at
  // nothing.
  Json defs = Json::parse(kStyleMemberSchemas);
  defs["CaptionStyle"] = Json::parse(kCaptionStyleSchema);
  // In these initializer lists, a list made up entirely of pairs that start with a string becomes
  // an object, and other lists become arrays. That is why "required", with its three plain
  // strings, turns into an array while "properties" turns into an object.
  Json expected = {{"$schema", "https://json-schema.org/draft/2020-12/schema"},
                   {"type", "object"},
                   {"properties",
                    {{"name", {{"type", "string"}}},
                     {"style", {{"$ref", "#/$defs/CaptionStyle"}}},
                     {"output_name", {{"type", "string"}}}}},
                   {"required", {"name", "style", "output_name"}},
                   {"$defs", defs}};
  // The listed schema is printed in full on a mismatch, since the two values are too large to
  // compare from a short failure line.
  EXPECT_EQ(tool["inputSchema"], expected) << tool["inputSchema"].dump(2);
}

// Follows one save from loosely written arguments to the stored file. The unknown "extra" key is
// ignored, and font_size is given as an array whose items are read by position: "em" is the unit,
// 80 the pixels and 1920 the reference height. The name keeps its surrounding spaces in both the
// answer and the file.
TEST_F(SaveCaptionStyleToolTest, SavesANewPrettyFileAndAnswersWithItsPath) {
  const Json result = call("video_save_caption_style",
                           Json::parse(R"({"name": " Bold ", "output_name": "bold.json", "extra": 1,
                               "style": {"font": "poppins_bold", "font_size": ["em", 80, 1920],
                                         "highlight_color": "#ffcc00", "max_width_percent": 96}})"));
  // A successful answer may leave isError out, and operator[] on a const Json needs the key to
  // exist, so value() supplies false instead. The assertion stops the test before the content is
  // indexed and prints the whole answer.
  ASSERT_FALSE(result.value("isError", false)) << result.dump();
  const std::string text = result["content"][0]["text"];
  // The answer is itself pretty-printed JSON with a two-space indent, and its path is relative to
  // the workspace, not absolute.
  EXPECT_EQ(text, "{\n  \"name\": \" Bold \",\n  \"style_path\": \".marlet/artifacts/bold.json\"\n}");
  const std::string saved = testing::read_file(engine_.context().artifacts_dir / "bold.json");
  // The stored form is normalized: the font_size array becomes an object with named members, and
  // the whole numbers 80 and 96 become 80.0 and 96.0. Unset properties are written as null, except
  // fit_policy, which is left out altogether when unset.
  const Json expected = Json::parse(R"({"name": " Bold ", "style": {"background_color": null,
      "background_opacity": null, "center": null, "font": "poppins_bold",
      "font_size": {"pixels": 80.0, "reference_height": 1920, "unit": "em"}, "font_size_percent": null,
      "highlight_color": "#ffcc00", "line_spacing": null, "max_width_percent": 96.0, "outline_color": null,
      "outline_px": null, "placement": null, "position": null, "shadow": null, "soft_shadow": null,
      "text_color": null, "uppercase": null}})");
  // Compares text, not parsed values, so indentation, number formatting and the end of the file
  // count as well. A parsed comparison would accept 96 in place of 96.0.
  EXPECT_EQ(saved, to_pretty_json(expected));

  // The file's name is taken now: a second save fails and leaves it as it was.
  const Json again = call("video_save_caption_style",
                          Json::parse(R"({"name": "Other", "output_name": "bold.json", "style": {}})"));
  // The second request is valid apart from its name being in use, so the failure can only come
  // from bold.json already existing. Reading the file again shows that the refusal did not
  // truncate or replace it.
  EXPECT_EQ(again["isError"], true);
  EXPECT_EQ(testing::read_file(engine_.context().artifacts_dir / "bold.json"), saved);
}

// The refusals run first, against an empty artifact folder, and the accepted save comes last.
// Swapping them would break the check that nothing was written.
TEST_F(SaveCaptionStyleToolTest, RefusesNamesAndStylesBeforeWritingAnything) {
  // Returns the error flag together with the first content text, so one comparison covers both. A
  // refusal with the right wording but without the flag would still fail.
  const auto save = [&](const std::string& name, const char* style, const char* output_name) {
    Json arguments = {{"name", name}, {"style", Json::parse(style)}, {"output_name", output_name}};
    const Json result = call("video_save_caption_style", arguments);
    return std::pair(result.value("isError", false), result["content"][0]["text"].get<std::string>());
  };
  const std::string retry = ". Correct the input and retry.";
  // The upper bound is counted in bytes: 81 is the first length refused, and the 80-byte name at
  // the end of this test is accepted. A name with multi-byte characters reaches the limit with
  // fewer than 80 characters.
  EXPECT_EQ(save(std::string(81, 'n'), "{}", "long.json"), std::pair(true, "style name must be 1..80 bytes" + retry));
  // Three spaces are within 1..80 bytes, yet they count as an empty name. Blank space is
  // disregarded for this check only, since " Bold " is stored with its spaces in the test above.
  EXPECT_EQ(save("   ", "{}", "blank.json"), std::pair(true, "style name must be 1..80 bytes" + retry));
  EXPECT_EQ(save("", "{}", "empty.json"), std::pair(true, "style name must be 1..80 bytes" + retry));
  // 96.5 and 9.99 lie just outside the two ends of the range. The upper end itself is allowed: the
  // save test above uses 96.
  EXPECT_EQ(save("w", R"({"max_width_percent": 96.5})", "w.json"),
            std::pair(true, "max_width_percent must be between 10 and 96" + retry));
  EXPECT_EQ(save("w", R"({"max_width_percent": 9.99})", "w.json"),
            std::pair(true, "max_width_percent must be between 10 and 96" + retry));
  // The three-digit shorthand is refused rather than expanded to six digits. Text and highlight
  // colours share one message, which does not say which property was at fault.
  EXPECT_EQ(save("c", R"({"text_color": "#FFF"})", "c.json"),
            std::pair(true, "caption colours must use #RRGGBB" + retry));
  EXPECT_EQ(save("h", R"({"highlight_color": "gold"})", "h.json"),
            std::pair(true, "caption colours must use #RRGGBB" + retry));
  // Name and style are both acceptable here, so it is the .txt output name that gets refused. Only
  // the flag is compared, leaving the wording open.
  EXPECT_EQ(save("x", "{}", "x.txt").first, true);
  // Has to stay ahead of the eighty.json save, which does put a file in this folder.
  EXPECT_TRUE(testing::artifact_names(engine_.context().artifacts_dir).empty());
  // Exactly 80 bytes is a name, and an empty style object reads.
  EXPECT_EQ(save(std::string(80, 'n'), "{}", "eighty.json").first, false);
  EXPECT_TRUE(testing::artifact_names(engine_.context().artifacts_dir).contains("eighty.json"));
}

// Covers arguments that cannot be read into the tool's record at all, as opposed to values that
// are read and then found out of range. Variant names are case-sensitive, so "Hard" is refused
// although "hard" exists. A style given as an array is read by position and needs all 18 items, so
// [null, null] reports length 2; adding a style property changes that 18.
TEST_F(SaveCaptionStyleToolTest, ReaderFaultsAreArgumentErrors) {
  const struct {
    const char* arguments;
    const char* message;
  } cases[] = {
      {R"({"style": {}, "output_name": "a.json"})", "missing field `name`"},
      {R"({"name": "a", "output_name": "a.json"})", "missing field `style`"},
      {R"({"name": "a", "style": {}})", "missing field `output_name`"},
      {R"({"name": "a", "style": {"shadow": "Hard"}, "output_name": "a.json"})",
       "unknown variant `Hard`, expected one of `none`, `soft`, `hard`"},
      {R"({"name": "a", "style": [null, null], "output_name": "a.json"})",
       "invalid length 2, expected struct CaptionStyle with 18 elements"},
  };
  for (const auto& c : cases) {
    const Json result = call("video_save_caption_style", Json::parse(c.arguments));
    EXPECT_EQ(result["isError"], true) << c.arguments;
    // The full text is compared, which shows that reader errors carry this prefix and lack the
    // "Correct the input and retry." ending of the refusals above.
    EXPECT_EQ(result["content"][0]["text"], std::string("failed to deserialize parameters: ") + c.message)
        << c.arguments;
  }
}

}  // namespace
}  // namespace zuvo
