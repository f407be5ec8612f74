/*
 * Compares the JSON text made by the caption field writers with exact expected strings, then sends
 * written records back through the readers. The writers give a value whose keys stay in the order
 * they were written, while to_generic_value turns it into one whose keys are sorted by byte, and
 * both forms are checked. Unset optional fields are written as null, except for two style fields
 * that are left out. Because the text is compared whole, a change to a key, its place or a
 * number's form has to be made here as well.
 */
#include "captions/caption_field_writers.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "base/record.h"
#include "captions/caption_model_readers.h"
#include "captions/caption_style_check.h"

namespace zuvo {
namespace {

// Mixes set and unset fields: the first cue sets each optional field, while the second leaves them
// unset and has a line break in its text. The list test below spells out these values as text, so
// a change here needs the same change there.
CaptionLayer written_sample_layer() {
  CaptionLayer layer;
  layer.style_path = "styles/bold.json";
  layer.name = "Words";
  layer.cues = {CaptionCue{.active_word_index = Usize(1),
                           .start_seconds = 0.5,
                           .end_seconds = 1.25,
                           .text = "big news",
                           .text_color = "#ffcc00",
                           .position = CaptionPosition::top_center},
                CaptionCue{.start_seconds = 1.25, .end_seconds = 2, .text = "line one\nline two"}};
  layer.words_per_cue = Usize(2);
  layer.style.font = CaptionFont::poppins_bold;
  layer.style.placement = CaptionPlacement::avoid_regions;
  layer.typing_seconds = 0.125;
  return layer;
}

// The second layer sets only a name, which shows what unset fields turn into: null for optional
// values, an empty array for cues and false for transcribe.
TEST(CaptionFieldWritersTest, LayerListInDeclarationOrderAndAsGenericValue) {
  CaptionLayer bare;
  bare.name = "Title";
  const std::vector<CaptionLayer> layers = {written_sample_layer(), bare};
  // Shared by both expected style objects, since neither layer sets any of these twelve fields.
  // The first piece has no indent because the raw string before it ends with one, and the last
  // piece ends with a line break, so the raw string after it brings its own indent.
  const char* null_style_tail =
      "\"max_width_percent\": null,\n"
      "      \"text_color\": null,\n"
      "      \"outline_color\": null,\n"
      "      \"background_color\": null,\n"
      "      \"background_opacity\": null,\n"
      "      \"uppercase\": null,\n"
      "      \"position\": null,\n"
      "      \"center\": null,\n"
      "      \"outline_px\": null,\n"
      "      \"shadow\": null,\n"
      "      \"soft_shadow\": null,\n"
      "      \"line_spacing\": null,\n";
  // Inside a raw string, backslash n is two characters, so the second cue's real line break is
  // expected as its JSON escape. The std::string around the first part is needed because two
  // character pointers cannot be added.
  const std::string pretty = std::string(R"([
  {
    "transcript_path": null,
    "style_path": "styles/bold.json",
    "name": "Words",
    "cues": [
      {
        "active_word_index": 1,
        "start_seconds": 0.5,
        "end_seconds": 1.25,
        "text": "big news",
        "text_color": "#ffcc00",
        "position": "top_center"
      },
      {
        "active_word_index": null,
        "start_seconds": 1.25,
        "end_seconds": 2.0,
        "text": "line one\nline two",
        "text_color": null,
        "position": null
      }
    ],
    "transcribe": false,
    "words_per_cue": 2,
    "style": {
      "highlight_color": null,
      "font": "poppins_bold",
      "font_size_percent": null,
      )") + null_style_tail +
                             R"(      "placement": "avoid_regions"
    },
    "typing_seconds": 0.125
  },
  {
    "transcript_path": null,
    "style_path": null,
    "name": "Title",
    "cues": [],
    "transcribe": false,
    "words_per_cue": null,
    "style": {
      "highlight_color": null,
      "font": null,
      "font_size_percent": null,
      )" + null_style_tail +
                             R"(      "placement": null
    },
    "typing_seconds": null
  }
])";
  // Seconds keep a fraction even when whole, so 2 is written as 2.0, while words_per_cue, a
  // whole-number field, stays 2.
  EXPECT_EQ(to_pretty_json(caption_layers_value(layers)), pretty);

  // The request's form: every object's keys in byte order.
  EXPECT_EQ(to_compact_json(to_generic_value(caption_layer_value(bare))),
            R"({"cues":[],"name":"Title","style":{"background_color":null,"background_opacity":null,)"
            R"("center":null,"font":null,"font_size_percent":null,"highlight_color":null,"line_spacing":null,)"
            R"("max_width_percent":null,"outline_color":null,"outline_px":null,"placement":null,"position":null,)"
            R"("shadow":null,"soft_shadow":null,"text_color":null,"uppercase":null},"style_path":null,)"
            R"("transcribe":false,"transcript_path":null,"typing_seconds":null,"words_per_cue":null})");
}

TEST(CaptionFieldWritersTest, CueGradientRegionsAndSmallValues) {
  // JSON has no NaN, so this start time is expected as null. The active word index 0 must still be
  // written as 0, which keeps a set zero apart from an unset field.
  const CaptionCue cue{.active_word_index = Usize(0),
                       .start_seconds = std::numeric_limits<double>::quiet_NaN(),
                       .end_seconds = 3,
                       .text = "Go",
                       .position = CaptionPosition::bottom_right};
  EXPECT_EQ(to_compact_json(caption_cue_value(cue)),
            R"({"active_word_index":0,"start_seconds":null,"end_seconds":3.0,"text":"Go","text_color":null,)"
            R"("position":"bottom_right"})");
  EXPECT_EQ(to_compact_json(to_generic_value(caption_cue_value(cue))),
            R"({"active_word_index":0,"end_seconds":3.0,"position":"bottom_right","start_seconds":null,)"
            R"("text":"Go","text_color":null})");

  const BottomGradient with_curve{0.25, 0.3, 0.5};
  const BottomGradient without_curve{0.1, 0.05, std::nullopt};
  EXPECT_EQ(to_pretty_json(bottom_gradient_value(with_curve)),
            "{\n  \"height_fraction\": 0.25,\n  \"opacity\": 0.3,\n  \"curve_exponent\": 0.5\n}");
  EXPECT_EQ(to_compact_json(bottom_gradient_value(without_curve)),
            R"({"height_fraction":0.1,"opacity":0.05,"curve_exponent":null})");
  EXPECT_EQ(to_compact_json(to_generic_value(bottom_gradient_value(without_curve))),
            R"({"curve_exponent":null,"height_fraction":0.1,"opacity":0.05})");
  // A missing gradient is null as a whole, not an object full of nulls.
  EXPECT_EQ(to_compact_json(bottom_gradient_value(std::nullopt)), "null");

  const std::vector<AvoidRegion> regions = {{0, 1.5, AvoidRegionKind::face, {0.25, 0.1, 0.5, 0.4}},
                                            {2, 3, AvoidRegionKind::platform_interface, {0, 0.8, 1, 0.2}}};
  EXPECT_EQ(to_pretty_json(avoid_regions_value(regions)), R"([
  {
    "start_seconds": 0.0,
    "end_seconds": 1.5,
    "kind": "face",
    "rect": {
      "x": 0.25,
      "y": 0.1,
      "width": 0.5,
      "height": 0.4
    }
  },
  {
    "start_seconds": 2.0,
    "end_seconds": 3.0,
    "kind": "platform_interface",
    "rect": {
      "x": 0.0,
      "y": 0.8,
      "width": 1.0,
      "height": 0.2
    }
  }
])");
  // Keys are sorted inside the nested rect too, so height comes before width and x, but the array
  // keeps its elements in their order.
  EXPECT_EQ(to_compact_json(to_generic_value(avoid_regions_value(regions))),
            R"([{"end_seconds":1.5,"kind":"face","rect":{"height":0.4,"width":0.5,"x":0.25,"y":0.1},)"
            R"("start_seconds":0.0},{"end_seconds":3.0,"kind":"platform_interface",)"
            R"("rect":{"height":0.2,"width":1.0,"x":0.0,"y":0.8},"start_seconds":2.0}])");

  OrderedJson card = OrderedJson::object();
  card["text"] = "Go";
  // The rect is added under the given key to an object that already has content. Sorted keys would
  // put bounds before text, so the expected order shows that card keeps insertion order.
  write_rect_json(card, "bounds", NormalizedRect{0.1, 0.2, 0.3, 0.4});
  EXPECT_EQ(to_compact_json(card), R"({"text":"Go","bounds":{"x":0.1,"y":0.2,"width":0.3,"height":0.4}})");

  EXPECT_EQ(to_compact_json(audio_effects_value({AudioEffect{"sfx/pop.wav", 1, 1.5, -6}})),
            R"([{"input_path":"sfx/pop.wav","start_seconds":1.0,"end_seconds":1.5,"gain_db":-6.0}])");
  EXPECT_EQ(to_compact_json(soft_shadow_value(SoftShadowStyle{0.5, 4, -2, 3})),
            R"({"opacity":0.5,"blur_px":4.0,"offset_x_px":-2.0,"offset_y_px":3.0})");
  EXPECT_EQ(to_compact_json(soft_shadow_value(std::nullopt)), "null");
  EXPECT_EQ(to_compact_json(caption_placement_value(CaptionPlacement::avoid_regions)), R"("avoid_regions")");
  EXPECT_EQ(to_compact_json(caption_placement_value(std::nullopt)), "null");
  // Pixels are a floating-point value and get a fraction when whole, but the reference height must
  // stay a bare integer: the size reader refuses 1920.0.
  EXPECT_EQ(to_compact_json(font_size_value(CaptionFontSize{FontSizeUnit::chatcut, 84.5, U32(1920)})),
            R"({"unit":"chatcut","pixels":84.5,"reference_height":1920})");
  EXPECT_EQ(to_compact_json(font_size_value(std::nullopt)), "null");
  EXPECT_EQ(to_compact_json(caption_position_value(CaptionPosition::top_left)), R"("top_left")");
  EXPECT_EQ(to_compact_json(caption_position_value(std::nullopt)), "null");
}

// Only font_size and fit_policy vanish when unset. The first style sets both and the second sets
// neither.
TEST(CaptionFieldWritersTest, StyleLeavesOutUnsetSizeAndFitOnly) {
  CaptionStyle sized;
  sized.font_size = CaptionFontSize{FontSizeUnit::em, 80, U32(1920)};
  sized.fit_policy = FontFitPolicy::preserve;
  sized.center = TextCenter{0.5, 0.25};
  sized.soft_shadow = SoftShadowStyle{0.4, 6, 0, 2};
  sized.shadow = TextShadow::soft;
  // When set, the two keys stand between font_size_percent and max_width_percent, not at the end.
  EXPECT_EQ(to_compact_json(caption_style_value(sized)),
            R"({"highlight_color":null,"font":null,"font_size_percent":null,)"
            R"("font_size":{"unit":"em","pixels":80.0,"reference_height":1920},"fit_policy":"preserve",)"
            R"("max_width_percent":null,"text_color":null,"outline_color":null,"background_color":null,)"
            R"("background_opacity":null,"uppercase":null,"position":null,"center":{"x":0.5,"y":0.25},)"
            R"("outline_px":null,"shadow":"soft","soft_shadow":{"opacity":0.4,"blur_px":6.0,"offset_x_px":0.0,)"
            R"("offset_y_px":2.0},"line_spacing":null,"placement":null})");
  EXPECT_EQ(to_compact_json(to_generic_value(caption_style_value(sized))),
            R"({"background_color":null,"background_opacity":null,"center":{"x":0.5,"y":0.25},)"
            R"("fit_policy":"preserve","font":null,"font_size":{"pixels":80.0,"reference_height":1920,)"
            R"("unit":"em"},"font_size_percent":null,"highlight_color":null,"line_spacing":null,)"
            R"("max_width_percent":null,"outline_color":null,"outline_px":null,"placement":null,)"
            R"("position":null,"shadow":"soft","soft_shadow":{"blur_px":6.0,"offset_x_px":0.0,)"
            R"("offset_y_px":2.0,"opacity":0.4},"text_color":null,"uppercase":null})");

  CaptionStyle legacy;
  legacy.font_size_percent = 6.5;
  legacy.uppercase = false;
  const Json generic = to_generic_value(caption_style_value(legacy));
  EXPECT_FALSE(generic.contains("font_size"));
  EXPECT_FALSE(generic.contains("fit_policy"));
  // The sized style above has 18 keys; this one lacks the two that are left out when unset.
  EXPECT_EQ(generic.size(), 16u);
  EXPECT_EQ(generic["font_size_percent"], 6.5);
  EXPECT_EQ(generic["uppercase"], false);
  // Writing and then generalising must give the same value as the direct conversion, so a new
  // style field has to reach both paths.
  EXPECT_EQ(generic, caption_style_to_value(legacy));
}

TEST(CaptionFieldWritersTest, WrittenRecordsReadBackUnchanged) {
  CaptionLayer bare;
  bare.name = "Only a name";
  // Sets what the sample layer leaves unset, among them transcribe, font_size and fit_policy, so
  // their round trip is covered as well.
  CaptionLayer transcribed;
  transcribed.name = "Spoken";
  transcribed.transcribe = true;
  transcribed.words_per_cue = Usize(12);
  transcribed.style.font_size = CaptionFontSize{FontSizeUnit::visible_capital_height, 60, U32(1080)};
  transcribed.style.fit_policy = FontFitPolicy::shrink;
  transcribed.style.highlight_color = "#00FF00";
  for (const CaptionLayer& layer : {written_sample_layer(), bare, transcribed}) {
    auto read = caption_layer_from_json(to_pretty_json(caption_layer_value(layer)));
    ASSERT_TRUE(read.ok()) << layer.name << ": " << read.error().single_line();
    EXPECT_EQ(*read, layer) << layer.name;
    // The generic form reads back too (the request is sent again as arguments).
    auto from_value = caption_layer_from_value(Json::array({to_generic_value(caption_layer_value(layer))}));
    ASSERT_TRUE(from_value.ok());
    EXPECT_EQ(from_value->front(), layer) << layer.name;
  }
  // The loop binds to a data member of the temporary layer, which keeps the whole layer alive
  // until the loop ends.
  for (const CaptionCue& cue : written_sample_layer().cues) {
    auto read = caption_cue_from_json(to_pretty_json(caption_cue_value(cue)));
    ASSERT_TRUE(read.ok()) << read.error().single_line();
    EXPECT_EQ(*read, cue);
  }
  // These values sit at the ends of the ranges that planning accepts: height 0.4 and 0.05, opacity
  // 0.3 and 0, exponent 4. The second gradient also sends a null exponent through the reader.
  for (const BottomGradient& gradient : {BottomGradient{0.4, 0.3, 4.0}, BottomGradient{0.05, 0, std::nullopt}}) {
    auto read = bottom_gradient_from_json(to_pretty_json(bottom_gradient_value(gradient)));
    ASSERT_TRUE(read.ok()) << read.error().single_line();
    EXPECT_EQ(*read, gradient);
  }
  CaptionStyle centred;
  centred.center = TextCenter{0.125, 1};
  auto centre = text_center_from_json(to_pretty_json(caption_style_value(centred)["center"]));
  ASSERT_TRUE(centre.ok());
  // The extra parentheses keep the macro from splitting its arguments at the comma inside the
  // braces.
  EXPECT_EQ(*centre, (TextCenter{0.125, 1}));
}

}  // namespace
}  // namespace zuvo
