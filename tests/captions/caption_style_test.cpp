/*
 * Checks that a caption style reads alike from an already parsed Json value and from raw JSON
 * text. Two tests run tables of inputs through both caption_style_from_value and
 * caption_style_from_json. Accepted inputs must give equal styles, and refused ones the same
 * message, with a line and column added only for text. The last test holds the inputs on which the
 * two routes differ: repeated keys and arrays that are too long.
 */
#include "captions/caption_style.h"

#include <gtest/gtest.h>

#include "captions/caption_style_check.h"

namespace zuvo {
namespace {

TEST(CaptionStyleTest, ReadsTheSameFromValuesAndFromText) {
  // Among these rows, null reads like an absent key, the unknown key "other" is ignored, and a
  // variant may be a plain word or a map with one key and a null value, as in {"hard": null}.
  const struct {
    const char* json;
    // The lambdas capture nothing, so they convert to this plain function pointer; a row that
    // needs a capture would not compile.
    bool (*holds)(const CaptionStyle&);
  } accepted[] = {
      {"{}", [](const CaptionStyle& s) { return caption_style_to_value(s) == caption_style_to_value({}); }},
      {R"({"font_size_percent": null, "font": null, "uppercase": null, "other": 1})",
       [](const CaptionStyle& s) { return caption_style_to_value(s) == caption_style_to_value({}); }},
      {R"({"font_size": {"unit": "em", "pixels": 84, "reference_height": 1920}, "font_size_percent": 6})",
       [](const CaptionStyle& s) { return s.font_size.has_value() && s.font_size_percent == 6.0; }},
      {R"({"shadow": {"hard": null}, "font": "poppins_bold"})",
       [](const CaptionStyle& s) { return s.shadow == TextShadow::hard && s.font == CaptionFont::poppins_bold; }},
      {R"({"center": [0.25, 0.75], "placement": "avoid_regions", "position": {"top_left": null}})",
       [](const CaptionStyle& s) {
         return s.center == TextCenter{0.25, 0.75} && s.placement == CaptionPlacement::avoid_regions &&
                s.position == CaptionPosition::top_left;
       }},
      {R"({"soft_shadow": {"opacity": 0.5, "blur_px": 4, "offset_x_px": -30, "offset_y_px": 2}, "shadow": "soft"})",
       [](const CaptionStyle& s) { return s.soft_shadow == SoftShadowStyle{0.5, 4, -30, 2}; }},
      {R"(["#FFCC00", "mono", null, null, "shrink", 50, null, null, null, null, true, null, null, null,
          "none", null, 1.5, "exact"])",
       [](const CaptionStyle& s) {
         // An array fills the fields by position and must have 18 elements. Here the 1st is
         // highlight_color, the 2nd font, the 5th fit_policy, the 6th max_width_percent, the 11th
         // uppercase, the 15th shadow, the 17th line_spacing and the 18th placement, so reordering
         // fields breaks this row.
         return s.highlight_color == "#FFCC00" && s.font == CaptionFont::mono &&
                s.fit_policy == FontFitPolicy::shrink && s.max_width_percent == 50.0 && s.uppercase == true &&
                s.shadow == TextShadow::none && s.line_spacing == 1.5 && s.placement == CaptionPlacement::exact;
       }},
  };
  for (const auto& c : accepted) {
    auto from_value = caption_style_from_value(Json::parse(c.json));
    // ASSERT leaves the whole test at the first bad row, which keeps the dereference below from
    // touching a failed result.
    ASSERT_TRUE(from_value.ok()) << c.json << ": " << from_value.error().single_line();
    EXPECT_TRUE(c.holds(*from_value)) << c.json;
    auto from_text = caption_style_from_json(c.json);
    ASSERT_TRUE(from_text.ok()) << c.json << ": " << from_text.error().single_line();
    // The predicate ran only on the value route; comparing both styles as Json extends its verdict
    // to the text route.
    EXPECT_EQ(caption_style_to_value(*from_text), caption_style_to_value(*from_value)) << c.json;
  }
}

// A position names the last character read of the faulty part, with columns counted from 1. In `
// "shadow": "Hard"` the word fills columns 13 to 18, so the error is at 18. A missing field is
// noticed at the closing brace of its object, and a short array at its bracket.
TEST(CaptionStyleTest, RefusesFaultsWithTheirPositionsInText) {
  const struct {
    const char* json;
    const char* message;
    // Begins with a space because it is appended directly to message to form the full text error.
    const char* position;
  } refused[] = {
      {"{\n  \"shadow\": \"Hard\"\n}", "unknown variant `Hard`, expected one of `none`, `soft`, `hard`",
       " at line 2 column 18"},
      {"{\n  \"shadow\": 3\n}", "invalid type: integer `3`, expected string or map", " at line 2 column 13"},
      {"{\n  \"shadow\": {}\n}", "invalid value: map, expected map with a single key", " at line 2 column 14"},
      {"{\n  \"fit_policy\": \"Shrink\"\n}", "unknown variant `Shrink`, expected `preserve` or `shrink`",
       " at line 2 column 24"},
      {"{\n  \"placement\": \"avoid\"\n}", "unknown variant `avoid`, expected `exact` or `avoid_regions`",
       " at line 2 column 22"},
      {"{\n  \"uppercase\": \"yes\"\n}", "invalid type: string \"yes\", expected a boolean", " at line 2 column 20"},
      {"5", "invalid type: integer `5`, expected struct CaptionStyle", " at line 1 column 1"},
      {"{\n  \"font_size\": \"big\"\n}", "invalid type: string \"big\", expected struct CaptionFontSize",
       " at line 2 column 20"},
      {"{\n  \"soft_shadow\": true\n}", "invalid type: boolean `true`, expected struct SoftShadowStyle",
       " at line 2 column 21"},
      {"{\"soft_shadow\": {\"opacity\": 1,\n  \"blur_px\": 2, \"offset_x_px\": 3}}", "missing field `offset_y_px`",
       " at line 2 column 33"},
      {"{\"font_size\": {\"unit\": \"em\", \"pixels\": 84,\n  \"reference_height\": 1920.0}}",
       "invalid type: floating point `1920.0`, expected u32", " at line 2 column 28"},
      {"{\"font_size\": {\"unit\": \"em\", \"pixels\": 84,\n  \"reference_height\": -1}}",
       "invalid value: integer `-1`, expected u32", " at line 2 column 24"},
      {"{\"font_size\": {\"unit\": \"em\", \"pixels\": 84,\n  \"reference_height\": 4294967296}}",
       "invalid value: integer `4294967296`, expected u32", " at line 2 column 32"},
      {"[null,\n null]", "invalid length 2, expected struct CaptionStyle with 18 elements", " at line 2 column 6"},
  };
  for (const auto& c : refused) {
    auto from_value = caption_style_from_value(Json::parse(c.json));
    ASSERT_FALSE(from_value.ok()) << c.json;
    EXPECT_EQ(from_value.error().single_line(), c.message) << c.json;
    auto from_text = caption_style_from_json(c.json);
    ASSERT_FALSE(from_text.ok()) << c.json;
    EXPECT_EQ(from_text.error().single_line(), std::string(c.message) + c.position) << c.json;
  }
}

TEST(CaptionStyleTest, RepeatedKeysAndLongArraysDifferBetweenValuesAndText) {
  // Through a tool call the arguments arrive parsed: the last value wins.
  const char* repeated = "{\n  \"font\": \"mono\",\n  \"font\": \"serif\"\n}";
  auto from_value = caption_style_from_value(Json::parse(repeated));
  ASSERT_TRUE(from_value.ok());
  EXPECT_EQ(from_value->font, CaptionFont::serif);
  auto from_text = caption_style_from_json(repeated);
  ASSERT_FALSE(from_text.ok());
  // Column 8 is the closing quote of the second "font" key: the text route refuses at the key,
  // before it reads "serif".
  EXPECT_EQ(from_text.error().single_line(), "duplicate field `font` at line 3 column 8");

  // Seventeen nulls on the first line and one on the second fill the 18 fields; the 1 at column 8
  // is the 19th element. The value route reports the total length, while the text route stops at
  // that extra element.
  const char* long_array =
      "[null, null, null, null, null, null, null, null, null, null, null, null, null, null, null, null, null,\n"
      " null, 1]";
  auto long_value = caption_style_from_value(Json::parse(long_array));
  ASSERT_FALSE(long_value.ok());
  EXPECT_EQ(long_value.error().single_line(), "invalid length 19, expected fewer elements in array");
  auto long_text = caption_style_from_json(long_array);
  ASSERT_FALSE(long_text.ok());
  EXPECT_EQ(long_text.error().single_line(), "trailing characters at line 2 column 8");
}

}  // namespace
}  // namespace zuvo
