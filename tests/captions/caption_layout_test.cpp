/*
 * Checks the caption pipeline from single-cue checks and text normalisation up to whole layouts
 * that write PNG cards to disk. The small helpers build cues, and the fixture turns them into a
 * plan through fit_caption_text, giving each layout its own folder, so that a test can compare the
 * returned plan with the images really drawn. Expected sizes are worked out by hand from the frame
 * size, or measured with the same font face the layout is expected to use. Two kinds of failure
 * are kept apart: fitting and placement failures are gathered over the cues into one layout error,
 * while faults in the request itself end the call with an ordinary error.
 */
#include "captions/caption_layout.h"

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "captions/caption_font.h"
#include "captions/caption_layout_error.h"
#include "captions/caption_style_check.h"
#include "captions/png_reading.h"
#include "captions/text_metrics.h"
#include "support/float_limits.h"
#include "support/outcome_text.h"
#include "support/temp_workspace.h"

namespace zuvo {
namespace {

using testing::kInf;
using testing::kNan;
using testing::status_text;

// Must stay above 62.5, the end of the 500 back-to-back cues of 0.125 s, and below 200, the end of
// the region that has to be refused as outside the timeline.
constexpr double kLayoutMediaSeconds = 100;

// Fields not set here keep their defaults, so a test that needs a colour, a position or an active
// word sets it on the returned cue.
CaptionCue timed_cue(double start, double end, std::string text) {
  CaptionCue cue;
  cue.start_seconds = start;
  cue.end_seconds = end;
  cue.text = std::move(text);
  return cue;
}

// Back to back, 0.125 s each (exact in binary, so each starts exactly where the last ended).
std::vector<CaptionCue> cues_of(std::size_t count, const std::string& text) {
  std::vector<CaptionCue> cues;
  for (std::size_t i = 0; i < count; ++i) cues.push_back(timed_cue(0.125 * i, 0.125 * (i + 1), text));
  return cues;
}

// Folds a result into one string, so that an unexpected failure shows its message in the test
// output instead of a bare false.
std::string layout_text(const Result<CaptionPlan>& plan) { return plan.ok() ? "ok" : plan.error().single_line(); }

// Each row is checked alone against a 10 second timeline, with the end of the previous cue passed
// in by hand. The index only feeds the message, and the ordering message does not carry it. A cue
// may start exactly where the last one ended (2 after 2), but not before it (1.5 after 2), and a
// cue of no length (2 to 2) counts as outside the timeline.
TEST(CaptionCueCheck, TimesOrderAndLengthOfEachCue) {
  const struct {
    CaptionCue cue;
    std::size_t index;
    double previous_end;
    std::string outcome;
  } cases[] = {
      {timed_cue(0, 1, "hi"), 0, 0, "ok"},
      {timed_cue(9, 10.01, "hi"), 3, 9, "ok"},  // 0.01 s past the end is allowed
      {timed_cue(kNan, 1, "hi"), 2, 0, "caption cue 2 contains a non-finite timestamp"},
      {timed_cue(0, kInf, "hi"), 0, 0, "caption cue 0 contains a non-finite timestamp"},
      {timed_cue(9, 10.02, "hi"), 1, 0, "caption cue 1 is outside the media timeline"},
      {timed_cue(-0.5, 1, "hi"), 0, 0, "caption cue 0 is outside the media timeline"},
      {timed_cue(2, 2, "hi"), 0, 0, "caption cue 0 is outside the media timeline"},
      {timed_cue(1.5, 3, "hi"), 1, 2, "caption cues must be ordered and non-overlapping"},
      {timed_cue(2, 3, "hi"), 1, 2, "ok"},
      {timed_cue(0, 1, " \n \r\n\t"), 4, 0, "caption cue 4 text must contain between 1 and 200 characters"},
      {timed_cue(0, 1, std::string(201, 'a')), 0, 0, "caption cue 0 text must contain between 1 and 200 characters"},
      // Characters are scalar values, counted after the spacing is normalised.
      {timed_cue(0, 1, std::string(100, 'a') + "      " + std::string(99, 'a')), 0, 0, "ok"},
      {[] {
         // 200 characters but 400 bytes: a limit that counted bytes would refuse this cue. The row
         // above has 205 raw characters, and passes because its six spaces become one: 100 + 1 +
         // 99 = 200.
         std::string text;
         for (int i = 0; i < 200; ++i) text += "\xC3\x9F";  // ß, two bytes each
         return timed_cue(0, 1, text);
       }(),
       0, 0, "ok"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(status_text(check_caption_cue(c.cue, c.index, c.previous_end, 10)), c.outcome) << c.cue.text;
  }
}

// Runs of spaces and tabs become one space, line ends are trimmed, CRLF counts as a line break and
// blank lines vanish, while real breaks between lines stay. Upper-casing can lengthen the text, as
// one ß becomes two letters, so a card may hold more characters than its cue.
TEST(CaptionCardTextTest, LinesAreNormalisedThenUpperCasedByUnicodeRules) {
  const struct {
    const char* text;
    bool uppercase;
    const char* card;
  } cases[] = {
      {"one  two\n\n three", false, "one two\nthree"},
      {"  a\tb \r\nc\r\n\r\n", false, "a b\nc"},
      {"stra\xC3\x9F" "e \xC3\xA9t\xC3\xA9", true, "STRASSE \xC3\x89T\xC3\x89"},
      {"\xC3\x9F", true, "SS"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(caption_card_text(c.text, c.uppercase), c.card) << c.text;
    // Without upper-casing, the card text has to be exactly the normalised text, so both functions
    // are held to the same expected string.
    if (!c.uppercase) {
      EXPECT_EQ(normalize_caption_lines(c.text), c.card) << c.text;
    }
  }
}

// Each channel takes two upper-case digits with a leading zero where needed: 10 gives 0A and 171
// gives AB.
TEST(CaptionLayoutFormats, HexColoursAndTheFailureSummary) {
  EXPECT_EQ(format_hex_color({255, 136, 0}), "#FF8800");
  EXPECT_EQ(format_hex_color({0, 10, 171}), "#000AAB");

  EXPECT_EQ(format_layout_failures(std::vector<std::string>{"a", "b"}),
            "2 caption layout failure(s); fix all before retrying: a; b");
  // One more than the 40 entries a summary lists: f0 to f39 are written out, and f40 is only
  // counted in the closing "1 more not listed". The number at the front still gives the full 41.
  std::vector<std::string> many;
  for (int i = 0; i < 41; ++i) many.push_back("f" + std::to_string(i));
  const std::string summary = format_layout_failures(many);
  EXPECT_TRUE(summary.starts_with("41 caption layout failure(s); fix all before retrying: f0; f1; ")) << summary;
  EXPECT_TRUE(summary.ends_with("; f39; 1 more not listed")) << summary;
  EXPECT_EQ(summary.find("f40"), std::string::npos);
}

class CaptionLayoutTest : public ::testing::Test {
 protected:
  // The tests measure with this face to predict widths, so it has to be the one the layouts draw
  // with; the styles used here leave the font at its default.
  CaptionLayoutTest() : face_(std::move(resolve_caption_font(CaptionFont::sans)).value()) {}

  // A new layer folder for each layout.
  std::filesystem::path new_folder() {
    // The counter goes up before use, so names do not repeat within a test and images of an
    // earlier layout cannot be counted for a later one.
    auto folder = workspace_.path("layer-" + std::to_string(++folders_));
    std::filesystem::create_directory(folder);
    return folder;
  }

  // Regions come last here so that most calls can leave them out, while fit_caption_text takes
  // them before the frame size. The default 320x180 frame gives a legacy font size of round(180 ×
  // 0.07) = 13 pixels.
  Result<CaptionPlan> lay_out(const std::vector<CaptionCue>& cues, const CaptionStyle& style,
                              std::uint64_t width = 320, std::uint64_t height = 180,
                              const std::vector<AvoidRegion>& regions = {}) {
    // Remembered even when the layout fails, because the tests also count the images a refused
    // request left behind. Only the latest folder is kept, so images_drawn must be called before
    // the next layout.
    last_folder_ = new_folder();
    return fit_caption_text(cues, style, regions, width, height, kLayoutMediaSeconds, last_folder_);
  }

  // Counts directory entries, whatever they are. It needs an earlier lay_out call, since the
  // folder path is empty until then.
  std::size_t images_drawn() const {
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator(last_folder_), std::filesystem::directory_iterator()));
  }

  // The longest run of "W" at most `width` pixels wide at `font_px`.
  std::string widest_run_within(std::uint32_t width, float font_px) const {
    // Starts from one letter without measuring it, so the result is never empty and is wider than
    // the limit if even a single "W" does not fit. Growing letter by letter against the real font
    // keeps the tests free of fixed glyph widths.
    std::string word = "W";
    while (text_width(face_, word + "W", font_px) <= width) word += "W";
    return word;
  }

  LoadedFont face_;
  testing::TempWorkspace workspace_;
  std::filesystem::path last_folder_;
  int folders_ = 0;
};

// Checks both ends of the allowed count, 0 and 501 being refused and 500 accepted. Image numbers
// are the cue indexes padded to three digits, which is enough for the highest index, 499.
TEST_F(CaptionLayoutTest, OneToFiveHundredCuesEachDrawnAsANumberedImage) {
  EXPECT_EQ(layout_text(lay_out({}, {})), "cues must contain between 1 and 500 entries");
  EXPECT_EQ(layout_text(lay_out(cues_of(501, "a"), {})), "cues must contain between 1 and 500 entries");
  EXPECT_EQ(images_drawn(), 0u);

  const auto plan = lay_out(cues_of(500, "a"), {});
  ASSERT_TRUE(plan.ok()) << plan.error().single_line();
  ASSERT_EQ(plan->cards.size(), 500u);
  EXPECT_EQ(plan->cards[0].image_path, last_folder_ / "caption-000.png");
  EXPECT_EQ(plan->cards[42].image_path, last_folder_ / "caption-042.png");
  EXPECT_EQ(plan->cards[499].image_path, last_folder_ / "caption-499.png");
  EXPECT_EQ(images_drawn(), 500u);
  // No avoid regions were given, so the plan makes no claim about faces; the next test passes one
  // region and expects true.
  EXPECT_FALSE(plan->face_safe);
}

// Follows one card through all its recorded values: the style upper-cases the text, the cue's own
// colour is rewritten in upper-case digits, and the bounds are the pixel place and size divided by
// the frame's 640 and 360.
TEST_F(CaptionLayoutTest, CardRecordsTheDrawnImageItsPlaceAndItsSizes) {
  CaptionStyle style;
  style.uppercase = true;
  style.highlight_color = "#00ff00";
  CaptionCue cue = timed_cue(1, 2, "stra\xC3\x9F" "e  one");
  cue.text_color = "#ff8800";
  cue.position = CaptionPosition::top_left;
  // Word indexes start at 0, so this marks "one", the second of two words. It is accepted only
  // because the style sets a highlight colour.
  cue.active_word_index = Usize{1};
  // Apart from the cue in both time (50 to 60 s against 1 to 2 s) and place (the bottom right
  // corner against the top left), so the card must stay where it was asked to be and
  // placement_adjusted stays unset.
  const std::vector<AvoidRegion> far_away = {{50, 60, AvoidRegionKind::logo, {0.9, 0.9, 0.1, 0.1}}};
  const auto plan = lay_out({cue}, style, 640, 360, far_away);
  ASSERT_TRUE(plan.ok()) << plan.error().single_line();
  ASSERT_EQ(plan->cards.size(), 1u);
  const CaptionCard& card = plan->cards[0];
  EXPECT_TRUE(plan->face_safe);
  EXPECT_EQ(card.text, "STRASSE ONE");
  EXPECT_EQ(card.text_color, "#FF8800");
  EXPECT_EQ(card.position, CaptionPosition::top_left);
  EXPECT_EQ(card.start_seconds, 1);
  EXPECT_EQ(card.end_seconds, 2);
  EXPECT_FALSE(card.placement_adjusted.has_value());
  ASSERT_TRUE(card.typography.has_value());
  EXPECT_EQ(card.typography->requested_font_px, 25.0f);  // round(360 × 0.07)
  EXPECT_EQ(card.typography->rendered_font_px, 25.0f);
  EXPECT_FALSE(card.typography->auto_shrunk);
  EXPECT_FALSE(card.typography->font_size.has_value());
  EXPECT_FALSE(card.typography->target_capital_height_px.has_value());
  EXPECT_EQ(card.typography->capital_height_px, rendered_capital_height(face_, 25));
  // top_left: the margins round(640 × 0.04) and round(360 × 0.07).
  EXPECT_EQ(card.overlay_x, 26u);
  EXPECT_EQ(card.overlay_y, 25u);

  const auto image = testing::read_png_file(card.image_path);
  ASSERT_TRUE(image.ok) << image.message;
  // One line of text between paddings of max(round(25 × 0.36), 8) = 9.
  const std::uint32_t line_px = text_width(face_, "STRASSE ONE", 25);
  // The 18 is the padding of 9 on both sides. The image is as wide as its text needs, not as wide
  // as the style would allow.
  EXPECT_EQ(image.image.width(), line_px + 18);
  // 25 × 1.18 in 32 bits is just below 29.5.
  EXPECT_EQ(image.image.height(), 29u + 18);
  EXPECT_DOUBLE_EQ(card.bounds.x, 26.0 / 640);
  EXPECT_DOUBLE_EQ(card.bounds.y, 25.0 / 360);
  EXPECT_DOUBLE_EQ(card.bounds.width, image.image.width() / 640.0);
  EXPECT_DOUBLE_EQ(card.bounds.height, image.image.height() / 360.0);
}

// A size is kept in two ways: by giving font_size with a unit, or by the preserve policy on a
// legacy size. Both must fail alike on a word that cannot be broken, and no image may be written
// for it.
TEST_F(CaptionLayoutTest, PreservedSizeFailsATooWideWordWithoutShrinking) {
  CaptionStyle unit_size;
  unit_size.font_size = CaptionFontSize{FontSizeUnit::visible_capital_height, 40, U32{1080}};
  CaptionStyle preserved_legacy;
  preserved_legacy.fit_policy = FontFitPolicy::preserve;
  for (const CaptionStyle& style : {unit_size, preserved_legacy}) {
    const std::string word(40, 'W');
    const auto plan = lay_out({timed_cue(0, 1, word)}, style, 1080, 1080);
    ASSERT_FALSE(plan.ok());
    EXPECT_TRUE(is_caption_layout_error(plan.error()));
    // bottom_center: 78 percent of 1080.
    EXPECT_EQ(plan.error().single_line(),
              "1 caption layout failure(s); fix all before retrying: caption 0 \"" + word +
                  "\" cannot fit requested size in 842px; widen safe area or explicitly permit shrinking");
    EXPECT_EQ(images_drawn(), 0u);
  }
}

// A legacy size of round(1080 × 0.07) = 76 may shrink, but not below 22 pixels. The padding there
// is max(round(22 × 0.36), 8) = 8, which leaves 324 - 16 = 308 pixels for text.
TEST_F(CaptionLayoutTest, LegacySizeShrinksToTheFloorAndNoFurther) {
  CaptionStyle style;
  style.max_width_percent = 30;  // 324 px: 308 px of room at the floor's padding of 8
  const std::string fits_at_floor = widest_run_within(308, 22);
  // Too wide for any scale the first reduction would pick above the floor.
  ASSERT_GT(text_width(face_, fits_at_floor, 22), 270u);
  const std::string too_wide = fits_at_floor + "WW";

  // The second cue shows that shrinking is decided for each cue: its neighbour falls to 22 pixels
  // while it keeps the full 76.
  const auto shrunk = lay_out({timed_cue(0, 1, fits_at_floor), timed_cue(1, 2, "a")}, style, 1080, 1080);
  ASSERT_TRUE(shrunk.ok()) << shrunk.error().single_line();
  const CaptionTypography& floor_card = *shrunk->cards[0].typography;
  EXPECT_EQ(floor_card.requested_font_px, 76.0f);
  EXPECT_EQ(floor_card.rendered_font_px, 22.0f);
  EXPECT_TRUE(floor_card.auto_shrunk);
  EXPECT_FALSE(shrunk->cards[1].typography->auto_shrunk);
  EXPECT_EQ(shrunk->cards[1].typography->rendered_font_px, 76.0f);

  // The message names the full 324 pixels of the card, not the 308 left for text inside the
  // padding.
  const auto failed = lay_out({timed_cue(0, 1, too_wide)}, style, 1080, 1080);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().single_line(),
            "1 caption layout failure(s); fix all before retrying: caption 0 \"" + too_wide +
                "\" cannot fit requested size in 324px; widen safe area or explicitly permit shrinking");
}

TEST_F(CaptionLayoutTest, WrappingBreaksEachLineOnItsOwn) {
  const float s = 20;
  // The exact width of two words serves as the boundary: at this width they share a line, and one
  // pixel less puts each word on its own. Breaks already in the text are kept even with 10000
  // pixels to spare.
  const std::uint32_t two = text_width(face_, "aa aa", s);
  const struct {
    const char* text;
    std::uint32_t width;
    std::vector<std::string> lines;
  } cases[] = {
      {"aa aa aa", two, {"aa aa", "aa"}},
      {"aa aa aa", two - 1, {"aa", "aa", "aa"}},
      {"aa\naa aa", two, {"aa", "aa aa"}},
      {"aa aa\naa", 10000, {"aa aa", "aa"}},
  };
  for (const auto& c : cases) {
    const auto lines = wrap_caption_words(c.text, c.width, face_, s);
    ASSERT_TRUE(lines.ok()) << c.text;
    EXPECT_EQ(*lines, c.lines) << c.text;
  }
  // One pixel too narrow for "bb". A word is not split, so the wrap fails; this function reports a
  // plain message without the cue or the width.
  const auto too_wide = wrap_caption_words("aa bb", text_width(face_, "bb", s) - 1, face_, s);
  ASSERT_FALSE(too_wide.ok());
  EXPECT_EQ(too_wide.error().message(), "caption contains a word too wide for the selected font size");

  // The normalisation example becomes two card lines of one line each.
  const auto plan = lay_out({timed_cue(0, 1, "one  two\n\n three")}, {});
  ASSERT_TRUE(plan.ok()) << plan.error().single_line();
  EXPECT_EQ(plan->cards[0].text, "one two\nthree");
  const auto image = testing::read_png_file(plan->cards[0].image_path);
  ASSERT_TRUE(image.ok);
  // The padding round(13 × 0.36) = 5 is raised to its minimum of 8, so the image is 30 + 16 = 46
  // pixels high.
  EXPECT_EQ(image.image.height(), 2u * 15 + 2 * 8);  // 320x180: s = 13, lh = round(15.34)
}

TEST_F(CaptionLayoutTest, TallCardsAreCutWithALegacySizeAndRefusedWithAUnitSize) {
  std::string many_lines = "A";
  for (int i = 0; i < 19; ++i) many_lines += "\nA";
  // 20 lines of round(13 × 1.18) = 15 pixels: 316 pixels on a 180-pixel frame.
  const auto legacy = lay_out({timed_cue(0, 1, many_lines)}, {});
  ASSERT_TRUE(legacy.ok()) << legacy.error().single_line();
  // The card is cut to the frame instead of failing: 180 of 180 pixels, placed at the top edge
  // because no room is left to move it.
  EXPECT_DOUBLE_EQ(legacy->cards[0].bounds.height, 1.0);
  EXPECT_EQ(legacy->cards[0].overlay_y, 0u);
  const auto image = testing::read_png_file(legacy->cards[0].image_path);
  ASSERT_TRUE(image.ok);
  EXPECT_EQ(image.image.height(), 180u);

  // With a unit size, a card that is too tall is an error, as cutting it would lose lines.
  CaptionStyle unit_size;
  unit_size.font_size = CaptionFontSize{FontSizeUnit::em, 20, U32{180}};
  const auto refused = lay_out({timed_cue(0, 1, "A\nB\nC\nD\nE\nF\nG\nH")}, unit_size);
  ASSERT_FALSE(refused.ok());
  EXPECT_TRUE(is_caption_layout_error(refused.error()));
  const std::string message = refused.error().single_line();
  // Line breaks in the quoted caption appear as a backslash and an n, which keeps the whole
  // message on one line.
  const std::string head =
      "1 caption layout failure(s); fix all before retrying: caption 0 \"A\\nB\\nC\\nD\\nE\\nF\\nG\\nH\" is ";
  const std::string tail = "px tall, exceeding frame height 180px at requested size";
  ASSERT_TRUE(message.starts_with(head) && message.ends_with(tail)) << message;
  // The exact height is left open. Conversion begins right after the known head and stops at the
  // "p" of "px".
  EXPECT_GT(std::stoi(message.substr(head.size())), 180) << message;
}

// Of 42 cues only number 7 fits, which leaves 41 failures. The 40 listed are captions 0 to 6 and 8
// to 40 (7 + 33), so caption 41 is the one that is merely counted.
TEST_F(CaptionLayoutTest, CueFailuresAreGatheredAndListedUpToForty) {
  std::vector<CaptionCue> cues = cues_of(42, std::string(60, 'W'));
  cues[7].text = "fits";
  CaptionStyle style;
  style.fit_policy = FontFitPolicy::preserve;
  const auto plan = lay_out(cues, style);
  ASSERT_FALSE(plan.ok());
  EXPECT_TRUE(is_caption_layout_error(plan.error()));
  const std::string message = plan.error().single_line();
  EXPECT_TRUE(message.starts_with("41 caption layout failure(s); fix all before retrying: caption 0 ")) << message;
  EXPECT_TRUE(message.ends_with("widen safe area or explicitly permit shrinking; 1 more not listed")) << message;
  EXPECT_NE(message.find("; caption 40 "), std::string::npos);
  EXPECT_EQ(message.find("caption 41 "), std::string::npos);
  EXPECT_EQ(message.find("caption 7 "), std::string::npos);
  // The fitting cue's card stays drawn.
  EXPECT_EQ(images_drawn(), 1u);

  // Placement failures join the same list.
  const std::vector<AvoidRegion> everywhere = {{0, 100, AvoidRegionKind::face, {0, 0, 1, 1}}};
  // Two different causes in one list, in cue order: "hi" fits but has nowhere to go, as the region
  // covers the whole frame for the whole timeline, and the second cue is too wide.
  const auto blocked = lay_out({timed_cue(0, 1, "hi"), timed_cue(1, 2, std::string(60, 'W'))}, style, 320, 180,
                               everywhere);
  ASSERT_FALSE(blocked.ok());
  EXPECT_TRUE(is_caption_layout_error(blocked.error()));
  EXPECT_TRUE(blocked.error().single_line().starts_with(
      "2 caption layout failure(s); fix all before retrying: caption 0 \"hi\" at centre ("))
      << blocked.error().single_line();
  // The debug form escapes quotes inside the message, so the text stays readable as one quoted
  // string.
  EXPECT_EQ(caption_layout_error_debug_form(caption_layout_error("a \"b\"")), "CaptionLayoutError(\"a \\\"b\\\"\")");
}

// The faults here belong to the request, so the caller gets the first one alone and not as a
// layout error, even if an earlier cue has already failed to fit.
TEST_F(CaptionLayoutTest, RequestWideProblemsEndTheCallAtOnce) {
  const std::string too_wide(60, 'W');
  CaptionStyle preserve;
  preserve.fit_policy = FontFitPolicy::preserve;
  CaptionStyle highlighted = preserve;
  highlighted.highlight_color = "#FFFF00";
  CaptionStyle narrow;
  narrow.max_width_percent = 5;
  CaptionStyle bad_highlight;
  bad_highlight.highlight_color = "yellow";

  CaptionCue bad_colour = timed_cue(1, 2, "a");
  bad_colour.text_color = "#12345";
  CaptionCue fourth_word = timed_cue(1, 2, "one two three");
  // Three words have indexes 0 to 2, so 3 is just past the end. Index 0 below is valid in itself
  // and fails only because its style has no highlight colour.
  fourth_word.active_word_index = Usize{3};
  CaptionCue first_word = timed_cue(1, 2, "one two three");
  first_word.active_word_index = Usize{0};

  const std::vector<AvoidRegion> bad_region = {{0, 200, AvoidRegionKind::face, {0, 0, 1, 1}}};
  const std::vector<AvoidRegion> too_many(201, AvoidRegion{0, 1, AvoidRegionKind::face, {0, 0, 0.1, 0.1}});
  // 4294967296, the first value that does not fit in 32 bits. The conversion to 64 bits must come
  // before the addition, or the sum would wrap to 0.
  const std::uint64_t wide = std::uint64_t{std::numeric_limits<std::uint32_t>::max()} + 1;

  const struct {
    const char* label;
    std::vector<CaptionCue> cues;
    CaptionStyle style;
    std::vector<AvoidRegion> regions;
    std::uint64_t width;
    std::uint64_t height;
    std::string message;
  } cases[] = {
      {"width percent", {timed_cue(0, 1, "a")}, narrow, {}, 320, 180, "max_width_percent must be between 10 and 96"},
      {"highlight", {timed_cue(0, 1, "a")}, bad_highlight, {}, 320, 180, "caption colours must use #RRGGBB"},
      {"regions", {timed_cue(0, 1, "a")}, {}, too_many, 320, 180, "avoid_regions cannot contain more than 200 entries"},
      {"width", {timed_cue(0, 1, "a")}, {}, {}, wide, 180, "display width is too large"},
      {"height", {timed_cue(0, 1, "a")}, {}, {}, 320, wide, "display height is too large"},
      {"region", {timed_cue(0, 1, "a")}, {}, bad_region, 320, 180, "avoid region 0 is outside the media timeline"},
      {"order", {timed_cue(0, 2, too_wide), timed_cue(1, 3, "a")}, preserve, {}, 320, 180,
       "caption cues must be ordered and non-overlapping"},
      // Each after a cue whose fitting failure was gathered: the gathered failure is dropped.
      {"cue colour", {timed_cue(0, 1, too_wide), bad_colour}, preserve, {}, 320, 180,
       "caption colours must use #RRGGBB"},
      {"word index", {timed_cue(0, 1, too_wide), fourth_word}, highlighted, {}, 320, 180,
       "active_word_index must identify a word and requires highlight_color"},
      {"no highlight", {timed_cue(0, 1, too_wide), first_word}, preserve, {}, 320, 180,
       "active_word_index must identify a word and requires highlight_color"},
  };
  // The cue that is too wide in the later rows would give a layout error if its failure survived;
  // the exact message and the kind check together show that it was dropped.
  for (const auto& c : cases) {
    const auto plan = lay_out(c.cues, c.style, c.width, c.height, c.regions);
    ASSERT_FALSE(plan.ok()) << c.label;
    EXPECT_EQ(plan.error().single_line(), c.message) << c.label;
    EXPECT_FALSE(is_caption_layout_error(plan.error())) << c.label;
  }
}

}  // namespace
}  // namespace zuvo
