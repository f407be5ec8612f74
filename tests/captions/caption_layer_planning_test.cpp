/*
 * Plans caption layers into overlay cards and checks their times, positions and images. The
 * fixture gives each plan a fresh folder, and some tests read the written PNG files back to check
 * single pixels. An optional bottom gradient becomes the first card, then come the cards of the
 * layers; a typed cue adds one card for each character before its full card. Refused plans are
 * compared by their full error text, which also shows which check comes first.
 */
#include "captions/caption_layer_planning.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "captions/caption_font.h"
#include "captions/caption_layout_error.h"
#include "captions/png_reading.h"
#include "captions/text_metrics.h"
#include "captions/typing_frames.h"
#include "support/temp_workspace.h"

namespace zuvo {
namespace {

constexpr double kPlanMediaSeconds = 100;

CaptionLayer layer_named(std::string name, std::vector<CaptionCue> cues) {
  CaptionLayer layer;
  layer.name = std::move(name);
  layer.cues = std::move(cues);
  return layer;
}

CaptionCue plan_cue(double start, double end, std::string text) {
  CaptionCue cue;
  cue.start_seconds = start;
  cue.end_seconds = end;
  cue.text = std::move(text);
  return cue;
}

// `count` cues of "a", 0.25 s each, back to back.
std::vector<CaptionCue> short_cues(std::size_t count) {
  // A count of 3 gives 0 to 0.25, 0.25 to 0.5 and 0.5 to 0.75. Multiples of 0.25 are exact in
  // binary, so each end equals the next start without a gap or overlap.
  std::vector<CaptionCue> cues;
  for (std::size_t i = 0; i < count; ++i) cues.push_back(plan_cue(0.25 * i, 0.25 * (i + 1), "a"));
  return cues;
}

class CaptionLayerPlanningTest : public ::testing::Test {
 protected:
  // Each plan gets a caption workspace of its own.
  Result<CaptionPlan> plan(const std::vector<CaptionLayer>& layers,
                           const std::optional<BottomGradient>& gradient = std::nullopt, std::uint64_t width = 320,
                           std::uint64_t height = 180) {
    // The counter goes up first, so the folders are captions-1, captions-2 and so on.
    // last_workspace_ follows the newest plan, so a test must check one plan's paths before it
    // makes the next.
    last_workspace_ = workspace_.path("captions-" + std::to_string(++plans_));
    std::filesystem::create_directory(last_workspace_);
    return plan_caption_layers(layers, gradient, {}, width, height, kPlanMediaSeconds, last_workspace_);
  }

  static std::string outcome(const Result<CaptionPlan>& result) {
    return result.ok() ? "ok" : result.error().single_line();
  }

  testing::TempWorkspace workspace_;
  std::filesystem::path last_workspace_;
  int plans_ = 0;
};

TEST_F(CaptionLayerPlanningTest, LayerCountAndNameLimits) {
  EXPECT_EQ(outcome(plan({})), "provide 1 to 16 text layers");
  std::vector<CaptionLayer> seventeen(17, layer_named("words", short_cues(1)));
  EXPECT_EQ(outcome(plan(seventeen)), "provide 1 to 16 text layers");
  // The count is checked before any layer is drawn, so the refused plan has not even made its
  // first layer folder.
  EXPECT_FALSE(std::filesystem::exists(last_workspace_ / "layer-0"));

  std::vector<CaptionLayer> sixteen(16, layer_named("words", short_cues(1)));
  const auto planned = plan(sixteen);
  ASSERT_TRUE(planned.ok()) << planned.error().single_line();
  ASSERT_EQ(planned->cards.size(), 16u);
  EXPECT_EQ(planned->cards[15].image_path, last_workspace_ / "layer-15" / "caption-000.png");

  // 80 bytes pass and 81 do not, and a name of spaces alone is refused like an empty one. In the
  // last two rows 40 plus 20 times 2 is 80, while 41 plus 40 is 81 although that name has only 61
  // characters.
  const struct {
    std::string name;
    std::string outcome;
  } names[] = {
      {std::string(80, 'n'), "ok"},
      {std::string(81, 'n'), "layer name must be 1 to 80 bytes"},
      {"   ", "layer name must be 1 to 80 bytes"},
      {"", "layer name must be 1 to 80 bytes"},
      // Bytes, not characters, are counted: é is two.
      {std::string(40, 'n') + [] { std::string e; for (int i = 0; i < 20; ++i) e += "\xC3\xA9"; return e; }(), "ok"},
      {std::string(41, 'n') + [] { std::string e; for (int i = 0; i < 20; ++i) e += "\xC3\xA9"; return e; }(),
       "layer name must be 1 to 80 bytes"},
  };
  for (const auto& c : names) {
    EXPECT_EQ(outcome(plan({layer_named(c.name, short_cues(1))})), c.outcome) << c.name.size();
  }
}

TEST_F(CaptionLayerPlanningTest, BottomGradientIsTheFirstStateAndDarkensDownwards) {
  const auto planned = plan({layer_named("words", short_cues(1))}, BottomGradient{0.1, 0.3, std::nullopt}, 320, 1000);
  ASSERT_TRUE(planned.ok()) << planned.error().single_line();
  ASSERT_EQ(planned->cards.size(), 2u);
  const CaptionCard& gradient = planned->cards[0];
  EXPECT_EQ(gradient.image_path, last_workspace_ / "bottom-gradient.png");
  EXPECT_EQ(gradient.text, "");
  EXPECT_EQ(gradient.text_color, "#000000");
  EXPECT_FALSE(gradient.typography.has_value());
  EXPECT_EQ(gradient.start_seconds, 0);
  EXPECT_EQ(gradient.end_seconds, kPlanMediaSeconds);
  EXPECT_EQ(gradient.overlay_x, 0u);
  // The gradient covers a tenth of the 1000-pixel height, so it is 100 rows tall and starts at row
  // 900. Its bounds give the same box as fractions of the frame.
  EXPECT_EQ(gradient.overlay_y, 900u);
  EXPECT_EQ(gradient.bounds, (NormalizedRect{0, 0.9, 1, 0.1}));

  const auto image = testing::read_png_file(gradient.image_path);
  ASSERT_TRUE(image.ok) << image.message;
  ASSERT_EQ(image.image.width(), 320u);
  ASSERT_EQ(image.image.height(), 100u);
  // An opacity of 0.3 is 76.5 of 255, cut to 76 on the last row. Row 50 is 50/99 of the way down;
  // the square of that times 76.5 is about 19.5, cut to 19. A straight ramp would give 38 there.
  const struct {
    std::uint32_t row;
    std::uint8_t alpha;
  } rows[] = {{0, 0}, {50, 19}, {99, 76}};
  for (const auto& r : rows) {
    for (std::uint32_t x : {0u, 319u}) EXPECT_EQ(image.image.pixel(x, r.row), (Rgba{0, 0, 0, r.alpha})) << r.row;
  }
}

TEST_F(CaptionLayerPlanningTest, BottomGradientLimits) {
  const std::string curve = "bottom gradient curve_exponent must be between 0.25 and 4";
  const std::string height = "bottom gradient height must be 0.05 to 0.4 and opacity 0 to 0.3";
  // The first three rows touch the ends of the ranges, which are inclusive: exponent 0.25 and 4,
  // height 0.05 and 0.4, opacity 0 and 0.3.
  const struct {
    BottomGradient gradient;
    std::string outcome;
  } cases[] = {
      {{0.1, 0.3, 0.25}, "ok"},
      {{0.4, 0, 4.0}, "ok"},
      {{0.05, 0.2, std::nullopt}, "ok"},
      {{0.5, 0.2, 0.2}, curve},  // the curve is checked first
      {{0.1, 0.2, 4.5}, curve},
      {{0.1, 0.31, std::nullopt}, height},
      {{0.04, 0.2, std::nullopt}, height},
      {{0.41, 0.2, 2.0}, height},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(plan({layer_named("words", short_cues(1))}, c.gradient)), c.outcome)
        << c.gradient.height_fraction << " " << c.gradient.opacity;
  }
}

TEST_F(CaptionLayerPlanningTest, TypedTitleRevealsOneCharacterPerStepBehindACursor) {
  CaptionLayer title = layer_named("title", {plan_cue(10, 14, "HELLO")});
  title.typing_seconds = 1;
  title.style.background_color = "#202020";
  const auto planned = plan({title}, std::nullopt, 640, 360);
  ASSERT_TRUE(planned.ok()) << planned.error().single_line();
  // Five characters over one second give steps of 0.2 s, so frame k runs from 10 + 0.2k to 10.2 +
  // 0.2k. The sixth card is the full one, which lasts from 11 to the end of the cue.
  ASSERT_EQ(planned->cards.size(), 6u);
  const std::filesystem::path folder = last_workspace_ / "layer-0";
  for (std::size_t k = 0; k < 5; ++k) {
    const CaptionCard& frame = planned->cards[k];
    EXPECT_EQ(frame.image_path, folder / ("typing-0-" + std::to_string(k) + ".png"));
    EXPECT_NEAR(frame.start_seconds, 10.0 + 0.2 * k, 1e-9) << k;
    EXPECT_NEAR(frame.end_seconds, 10.2 + 0.2 * k, 1e-9) << k;
    EXPECT_EQ(frame.text, "HELLO");
  }
  const CaptionCard& full = planned->cards[5];
  EXPECT_EQ(full.image_path, folder / "caption-000.png");
  EXPECT_EQ(full.start_seconds, 11);
  EXPECT_EQ(full.end_seconds, 14);

  // The first frame: the card's left margin, the cursor, and nothing from the text on.
  const auto card = testing::read_png_file(full.image_path);
  const auto first = testing::read_png_file(planned->cards[0].image_path);
  ASSERT_TRUE(card.ok && first.ok);
  const LoadedFont face = std::move(resolve_caption_font(CaptionFont::sans)).value();
  const float s = full.typography->rendered_font_px;
  // The text is centred, so half of the spare width is the column where it starts. The layer sets
  // no font, and the width is measured in Sans at the size the card was really drawn with.
  const std::uint32_t text_x = (card.image.width() - text_width(face, "HELLO", s)) / 2;
  const std::uint32_t middle = card.image.height() / 2;
  EXPECT_EQ(first.image.pixel(text_x - 1, middle), card.image.pixel(text_x - 1, middle));
  EXPECT_EQ(first.image.pixel(text_x, middle), (Rgba{255, 255, 255, 255}));
  EXPECT_EQ(first.image.pixel(text_x + 1, middle), (Rgba{255, 255, 255, 255}));
  for (std::uint32_t x = text_x + 2; x < card.image.width(); ++x) {
    ASSERT_EQ(first.image.pixel(x, middle), Rgba{}) << x;
  }
}

TEST_F(CaptionLayerPlanningTest, TypedCardsMustBeOneShortLineShorterThanTheTyping) {
  // A typing time equal to the 2 s cue is refused, so it must be strictly shorter. 1e-320 is above
  // zero, so a plain check for a positive number would let it through. The last text has 55
  // characters, within the limit of 80, and fails on its width.
  const struct {
    const char* text;
    double typing_seconds;
    std::string outcome;
  } cases[] = {
      {"HELLO", 2, "typing_seconds must be positive and shorter than every cue"},  // the cue is 2 s long
      {"HELLO", 0, "typing_seconds must be positive and shorter than every cue"},
      {"HELLO", 1e-320, "typing_seconds must be positive and shorter than every cue"},  // subnormal
      {"HI\nTHERE", 1, "typed cues require one line of at most 80 characters; use separate layers for sequential "
                       "title lines"},
      // Wraps on a 320-pixel frame: the typed line would be wider than its card.
      {"TYPED TITLES STAY ON ONE LINE AND NEVER WRAP ACROSS TWO", 1, "typed title must fit without wrapping or font shrinking"},
  };
  for (const auto& c : cases) {
    CaptionLayer title = layer_named("title", {plan_cue(1, 3, c.text)});
    title.typing_seconds = c.typing_seconds;
    const auto planned = plan({title});
    ASSERT_FALSE(planned.ok()) << c.text;
    EXPECT_EQ(planned.error().single_line(), c.outcome) << c.text;
  }
}

TEST(TypingFrameTest, CursorAtTheLastColumnStaysInsideTheImage) {
  const Rgba grey{90, 90, 90, 255};
  const RgbaImage card(20, 6, grey);
  // A cursor two columns wide at column 19 of a 20-column card has room for only one of them. In a
  // row-by-row pixel buffer, the second would land on the first pixel of the next row.
  const RgbaImage frame = typing_frame(card, 19, 0, 6, {255, 0, 0});
  for (std::uint32_t y = 0; y < 6; ++y) {
    EXPECT_EQ(frame.pixel(19, y), (Rgba{255, 0, 0, 255})) << y;
    // Nothing spills onto the next row's first column.
    EXPECT_EQ(frame.pixel(0, y), grey) << y;
    EXPECT_EQ(frame.pixel(18, y), grey) << y;
  }
  // A cursor taller than the image is cut at its bottom.
  const RgbaImage tall = typing_frame(card, 4, 3, 10, {0, 0, 255});
  // The cursor would cover rows 3 to 12, but the image ends at row 5. Above the cursor, pixels to
  // its right are blank too, as the one at column 5, row 2 shows.
  EXPECT_EQ(tall.pixel(4, 5), (Rgba{0, 0, 255, 255}));
  EXPECT_EQ(tall.pixel(5, 2), Rgba{});
  EXPECT_EQ(tall.pixel(6, 5), Rgba{});
}

TEST_F(CaptionLayerPlanningTest, AtMostSixHundredOverlayStates) {
  // The gradient and two layers of 300 cards: the last card is state 601. (Every state is one
  // image written, so the accepted side of the limit is left to the smaller plans above.)
  std::vector<CaptionLayer> layers(2, layer_named("words", short_cues(300)));
  layers[1].name = "more words";
  EXPECT_EQ(outcome(plan(layers, BottomGradient{0.1, 0.2, std::nullopt})),
            "expanded overlay plan exceeds 600 states; shorten the clip or simplify typing");
}

TEST_F(CaptionLayerPlanningTest, LayerFailuresAreGatheredAcrossLayers) {
  CaptionStyle preserve;
  preserve.fit_policy = FontFitPolicy::preserve;
  // Sixty letters in a row have no space to wrap at, and the preserve policy rules out shrinking,
  // so this cue cannot fit.
  CaptionLayer too_wide = layer_named("one", {plan_cue(0, 1, std::string(60, 'W'))});
  too_wide.style = preserve;
  CaptionLayer also_too_wide = too_wide;
  also_too_wide.name = "two \"quoted\"";
  CaptionLayer fine = layer_named("fine", short_cues(1));
  CaptionLayer bad_colour = layer_named("colour", {plan_cue(0, 1, "a")});
  bad_colour.cues[0].text_color = "red";

  // Both wide layers hold the same cue and so share this text. The caption index and the count of
  // failures start anew in each layer.
  const std::string one_failure = "1 caption layout failure(s); fix all before retrying: caption 0 \"" +
                                  std::string(60, 'W') +
                                  "\" cannot fit requested size in 250px; widen safe area or explicitly permit "
                                  "shrinking";
  // The good layer in the middle does not stop the planning, so the third layer's failure is
  // reported too. Quotes in a layer name are escaped in the message.
  const auto both_layout = plan({too_wide, fine, also_too_wide});
  ASSERT_FALSE(both_layout.ok());
  EXPECT_TRUE(is_caption_layout_error(both_layout.error()));
  EXPECT_EQ(both_layout.error().single_line(),
            "layer \"one\": " + one_failure + " | layer \"two \\\"quoted\\\"\": " + one_failure);

  // One failure of another kind is enough to make the joined error no longer a layout error,
  // though both messages are kept.
  const auto mixed = plan({too_wide, bad_colour});
  ASSERT_FALSE(mixed.ok());
  EXPECT_FALSE(is_caption_layout_error(mixed.error()));
  EXPECT_EQ(mixed.error().single_line(),
            "layer \"one\": " + one_failure + " | layer \"colour\": caption colours must use #RRGGBB");

  // A failure that ends the plan drops what was gathered.
  CaptionLayer unnamed = fine;
  unnamed.name = " ";
  EXPECT_EQ(outcome(plan({too_wide, unnamed})), "layer name must be 1 to 80 bytes");
}

}  // namespace
}  // namespace zuvo
