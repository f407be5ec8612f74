/*
 * Tests the validation of caption styles, colour parsing, the defaults of an empty style, and the
 * JSON form a style is written in. Styles enter as JSON text, are parsed without range checks, and
 * then go through the rules, which stop at the first failure. Many cases break two rules at once,
 * so the expected message fixes the order of the rules as well as their limits. The later tests
 * cover writing, including a round trip through the parser.
 */
#include "captions/caption_style_check.h"

#include <gtest/gtest.h>

namespace zuvo {
namespace {

// Uses EXPECT because a fatal ASSERT cannot be used in a function that returns a value. If parsing
// fails, the failure is recorded with its JSON and the caller carries on with an empty style, so a
// later mismatch in the same case may just follow from that.
CaptionStyle style_of(const char* json) {
  auto style = caption_style_from_value(Json::parse(json));
  EXPECT_TRUE(style.ok()) << json;
  return style.ok() ? *style : CaptionStyle{};
}

// These messages are matched in full, so the wording is part of what the tests fix.
constexpr const char* kBothSizes = "choose font_size OR legacy font_size_percent, not both";
constexpr const char* kFontSize =
    "font_size requires a positive reference_height and pixels in (0, 25% of reference_height]";
constexpr const char* kPercent = "font_size_percent must be between 1 and 15";
constexpr const char* kSoftNeedsSoft = "soft_shadow requires shadow=soft";
constexpr const char* kSoftRange = "invalid soft_shadow: opacity 0..1, blur_px 0..30, offsets -30..30 required";
constexpr const char* kColour = "caption colours must use #RRGGBB";
constexpr const char* kWidth = "max_width_percent must be between 10 and 96";

// The order is: both sizes set, unit size, percent size, centre, outline, soft shadow, line
// spacing, background opacity, colours. Arrays give members by position: font_size is unit,
// pixels, reference height, and soft_shadow is opacity, blur, x offset, y offset. The pixel limit
// is inclusive, as 25% of 1920 is 480, which passes while 480.5 fails. A soft_shadow with no
// shadow set is refused, because the default shadow is hard.
TEST(CaptionStyleCheckTest, RulesRunInOrderAndTheFirstFailureWins) {
  const struct {
    const char* json;
    const char* message;  // empty: accepted
  } cases[] = {
      {"{}", ""},
      {R"({"font_size": ["em", 480, 1920]})", ""},
      {R"({"font_size": ["em", 480.5, 1920]})", kFontSize},
      {R"({"font_size": ["em", 0, 1920]})", kFontSize},
      {R"({"font_size": ["em", 10, 0]})", kFontSize},
      {R"({"font_size": ["em", 480, 1920], "font_size_percent": 7})", kBothSizes},
      // Both sizes set is reported before a bad unit size.
      {R"({"font_size": ["em", 0, 0], "font_size_percent": 0})", kBothSizes},
      {R"({"font_size_percent": 1})", ""},
      {R"({"font_size_percent": 15})", ""},
      {R"({"font_size_percent": 0.99})", kPercent},
      {R"({"font_size_percent": 15.01})", kPercent},
      // The size comes before the centre, the centre before the outline.
      {R"({"font_size_percent": 0.5, "center": [2, 0]})", kPercent},
      {R"({"center": [0, 1]})", ""},
      {R"({"center": [1.01, 0.5], "outline_px": 11})", "text centre must be inside the normalized frame"},
      {R"({"outline_px": 0})", ""},
      {R"({"outline_px": 10})", ""},
      {R"({"outline_px": 10.5, "soft_shadow": [1, 1, 1, 1]})", "outline_px must be 0 to 10"},
      {R"({"soft_shadow": [0.5, 4, 2, 2]})", kSoftNeedsSoft},
      {R"({"soft_shadow": [0.5, 4, 2, 2], "shadow": "hard"})", kSoftNeedsSoft},
      {R"({"soft_shadow": [0.5, 4, -30, 30], "shadow": "soft"})", ""},
      {R"({"soft_shadow": [0.5, 31, 0, 0], "shadow": "soft"})", kSoftRange},
      {R"({"soft_shadow": [1.5, 0, 0, 0], "shadow": "soft", "line_spacing": 3})", kSoftRange},
      {R"({"line_spacing": 0.9})", ""},
      {R"({"line_spacing": 2})", ""},
      {R"({"line_spacing": 0.89, "background_opacity": 2})", "line_spacing must be 0.9 to 2"},
      {R"({"background_opacity": 1.01, "text_color": "red"})", "background_opacity must be between 0 and 1"},
      {R"({"text_color": "red"})", kColour},
      {R"({"outline_color": "#00000"})", kColour},
      {R"({"background_color": "#GG0000"})", kColour},
      // The check itself knows neither the width nor the highlight colour.
      {R"({"max_width_percent": 200, "highlight_color": "yellow"})", ""},
  };
  // Every case must parse, even with a colour such as "red" or a negative offset. Rejecting bad
  // values is left to the check, so that its rule order decides the message.
  for (const auto& c : cases) {
    auto resolved = check_caption_style(style_of(c.json));
    if (*c.message == '\0') {
      EXPECT_TRUE(resolved.ok()) << c.json << ": " << resolved.error().single_line();
    } else {
      // Must be fatal, since the next line reads error(), which is meaningful only for a failed
      // result.
      ASSERT_FALSE(resolved.ok()) << c.json;
      EXPECT_EQ(resolved.error().single_line(), c.message) << c.json;
    }
  }
}

// Despite its name, check_max_width_percent runs the whole sequence: the width, then the rules of
// check_caption_style, then the highlight colour. So a width of 96.01 is reported ahead of a bad
// percent size, and a bad percent size ahead of a bad highlight. Both ends of the range, 10 and
// 96, are accepted.
TEST(CaptionStyleCheckTest, TheWholeStyleCheckAddsTheWidthBeforeAndTheHighlightAfter) {
  const struct {
    const char* json;
    const char* message;
  } cases[] = {
      {R"({"max_width_percent": 10})", ""},
      {R"({"max_width_percent": 96})", ""},
      {R"({"max_width_percent": 9.99})", kWidth},
      {R"({"max_width_percent": 96.01, "font_size_percent": 0})", kWidth},
      {R"({"font_size_percent": 0, "highlight_color": "yellow"})", kPercent},
      {R"({"highlight_color": "yellow"})", kColour},
      {R"({"highlight_color": "#ffcc00", "max_width_percent": 44})", ""},
  };
  for (const auto& c : cases) {
    auto checked = check_max_width_percent(style_of(c.json));
    if (*c.message == '\0') {
      EXPECT_TRUE(checked.ok()) << c.json << ": " << checked.error().single_line();
    } else {
      ASSERT_FALSE(checked.ok()) << c.json;
      EXPECT_EQ(checked.error().single_line(), c.message) << c.json;
    }
  }
}

// Either letter case is accepted and gives the same bytes: ff is 255, cc is 12 × 16 + 12 = 204,
// and 00 is 0. Short forms, an alpha pair, a missing hash, a leading space and colour names are
// all refused with one message.
TEST(CaptionStyleCheckTest, ColoursAreExactlyHashAndSixHexDigits) {
  auto lower = parse_hex_color("#ffcc00");
  ASSERT_TRUE(lower.ok());
  EXPECT_EQ(*lower, (RgbColor{255, 204, 0}));
  auto upper = parse_hex_color("#FFCC00");
  ASSERT_TRUE(upper.ok());
  EXPECT_EQ(*upper, (RgbColor{255, 204, 0}));
  for (const char* text : {"#FFF", "FFFFFF", "#FFFFFF00", "#GG0000", "", "#12345", " #FFFFFF", "white"}) {
    auto parsed = parse_hex_color(text);
    ASSERT_FALSE(parsed.ok()) << text;
    EXPECT_EQ(parsed.error().single_line(), kColour) << text;
  }
}

// A resolved style has concrete values for most members, but the background colour, the centre and
// the outline width stay empty when unset. The background opacity still resolves to 0.72 although
// there is no background colour for it.
TEST(CaptionStyleCheckTest, TheEmptyStyleResolvesToTheDefaults) {
  auto resolved = check_caption_style({});
  ASSERT_TRUE(resolved.ok());
  EXPECT_EQ(resolved->font, CaptionFont::sans);
  EXPECT_EQ(resolved->position, CaptionPosition::bottom_center);
  EXPECT_EQ(resolved->shadow, TextShadow::hard);
  EXPECT_EQ(resolved->text_color, (RgbColor{255, 255, 255}));
  EXPECT_EQ(resolved->outline_color, (RgbColor{0, 0, 0}));
  EXPECT_FALSE(resolved->background_color.has_value());
  EXPECT_EQ(resolved->background_opacity, 0.72);
  EXPECT_EQ(resolved->line_spacing, 1.18);
  EXPECT_FALSE(resolved->uppercase);
  EXPECT_FALSE(resolved->center.has_value());
  EXPECT_FALSE(resolved->outline_px.has_value());
}

// Most unset members are written as null, but font_size and fit_policy are omitted altogether. The
// sixteen keys left are the same ones the schema test expects as the default of a layer's style,
// so a new style member affects both places.
TEST(CaptionStyleCheckTest, TheWrittenValueNullsUnsetMembersAndLeavesOutTheTwoSizingChoices) {
  const Json empty = caption_style_to_value({});
  EXPECT_EQ(empty, Json::parse(R"({"highlight_color": null, "font": null, "font_size_percent": null,
      "max_width_percent": null, "text_color": null, "outline_color": null, "background_color": null,
      "background_opacity": null, "uppercase": null, "position": null, "center": null, "outline_px": null,
      "shadow": null, "soft_shadow": null, "line_spacing": null, "placement": null})"));
  EXPECT_EQ(empty.size(), 16u);

  // The input uses the alternative forms the reader accepts: arrays for structured members and an
  // object with a single null member for the font. The writer turns these into named members and a
  // plain string. The invalid text colour shows that neither reading nor writing validates
  // colours.
  const Json full = caption_style_to_value(style_of(R"({"font_size": ["chatcut", 84, 1920], "fit_policy": "shrink",
      "center": [0.5, 0.25], "soft_shadow": [0.5, 4, -2, 2], "shadow": "soft", "font": {"serif": null},
      "text_color": "not checked"})"));
  EXPECT_EQ(full["font_size"], Json::parse(R"({"pixels": 84.0, "reference_height": 1920, "unit": "chatcut"})"));
  EXPECT_EQ(full["fit_policy"], "shrink");
  EXPECT_EQ(full["center"], Json::parse(R"({"x": 0.5, "y": 0.25})"));
  EXPECT_EQ(full["soft_shadow"], Json::parse(R"({"blur_px": 4.0, "offset_x_px": -2.0, "offset_y_px": 2.0,
      "opacity": 0.5})"));
  EXPECT_EQ(full["font"], "serif");
  EXPECT_EQ(full["text_color"], "not checked");
  // Written as a generic value, the keys come in byte order.
  EXPECT_EQ(to_compact_json(full).substr(0, 40), R"({"background_color":null,"background_opa)");
  // And it reads back as the same style.
  auto again = caption_style_from_value(full);
  // Needed before the dereference below. The styles are then compared through their written
  // values, so a member lost in reading would show up as a difference.
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(caption_style_to_value(*again), full);
}

// The first function returns the position as a value of its own, while the second adds it to an
// existing ordered document under the given key, after the members already there.
TEST(CaptionStyleCheckTest, PositionsAreWrittenAsTheirStrings) {
  EXPECT_EQ(caption_position_to_value(CaptionPosition::bottom_center), Json("bottom_center"));
  OrderedJson document = OrderedJson::object();
  document["name"] = "x";
  write_caption_position_json(document, "position", CaptionPosition::top_right);
  EXPECT_EQ(to_compact_json(document), R"({"name":"x","position":"top_right"})");
}

}  // namespace
}  // namespace zuvo
