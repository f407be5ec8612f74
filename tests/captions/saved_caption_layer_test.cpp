/*
 * Feeds hand-built caption layers to select_saved_caption_layer, together with the length of the
 * media, and compares the cues or the one-line error that come back. The helpers build the input
 * from the inside out: word_state makes a cue, highlighted_layer wraps cues in a layer, and
 * cues_text flattens the answer so that a whole case compares as one string. The first two tests
 * cover accepted layers, with their folding and text clean-up. The last covers refusals and the
 * tolerance at the end of the media.
 */
#include "captions/saved_caption_layer.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zuvo {
namespace {

constexpr double kSavedMediaSeconds = 10;

// The default text has three words, so active indexes 0 to 2 name a word and 3 is the first that
// does not. Passing nullopt leaves the index unset, which makes a plain cue.
CaptionCue word_state(double start, double end, std::optional<std::uint64_t> active, std::string text = "one two three") {
  CaptionCue cue;
  cue.start_seconds = start;
  cue.end_seconds = end;
  cue.text = std::move(text);
  if (active) cue.active_word_index = Usize{*active};
  return cue;
}

CaptionLayer highlighted_layer(std::vector<CaptionCue> cues) {
  CaptionLayer layer;
  layer.name = "words";
  // A cue with an active word is refused when the layer has no highlight colour, so the folding
  // cases depend on this being set.
  layer.style.highlight_color = "#FFD400";
  layer.cues = std::move(cues);
  return layer;
}

// Each output cue as "[start, end] index text".
std::string cues_text(const std::vector<CaptionCue>& cues) {
  std::string out;
  for (const CaptionCue& cue : cues) {
    if (!out.empty()) out += " | ";
    // std::to_string prints six decimals and substr cuts rather than rounds: 1.5 becomes
    // "1.500000" and then "1.50". A start of 1.5000000001 also prints as 1.50. Times must stay
    // below 10 to keep two decimals.
    out += "[" + std::to_string(cue.start_seconds).substr(0, 4) + ", " + std::to_string(cue.end_seconds).substr(0, 4) +
           "] " + (cue.active_word_index ? std::to_string(cue.active_word_index->value) : "-") + " " + cue.text;
  }
  return out;
}

// Neighbours fold when they touch, share their text and the index rises by exactly one. The folded
// cue keeps the first start and index and takes the last end, so 1-1.5, 1.5-2 and 2-2.5 with
// indexes 0, 1, 2 become 1-2.5 with index 0.
TEST(SavedCaptionLayerTest, HighlightRunsOfOneTextFoldIntoOneCue) {
  const struct {
    const char* label;
    std::vector<CaptionCue> cues;
    std::string selected;
  } cases[] = {
      {"one run", {word_state(1, 1.5, 0), word_state(1.5, 2, 1), word_state(2, 2.5, 2)},
       "[1.00, 2.50] 0 one two three"},
      {"a gap", {word_state(1, 1.5, 0), word_state(1.5, 2, 1), word_state(2.1, 2.5, 2)},
       "[1.00, 2.00] 0 one two three | [2.10, 2.50] 2 one two three"},
      {"a skipped word", {word_state(1, 1.5, 0), word_state(1.5, 2, 2)},
       "[1.00, 1.50] 0 one two three | [1.50, 2.00] 2 one two three"},
      {"another text", {word_state(1, 1.5, 0), word_state(1.5, 2, 1, "one two  four")},
       "[1.00, 1.50] 0 one two three | [1.50, 2.00] 1 one two four"},
      {"a plain cue between", {word_state(1, 1.5, 0), word_state(1.5, 2, std::nullopt), word_state(2, 2.5, 1)},
       "[1.00, 1.50] 0 one two three | [1.50, 2.00] - one two three | [2.00, 2.50] 1 one two three"},
      // Within 1e-6 s counts as touching.
      {"rounding", {word_state(1, 1.5, 0), word_state(1.5000000001, 2, 1)}, "[1.00, 2.00] 0 one two three"},
  };
  for (const auto& c : cases) {
    const auto selected = select_saved_caption_layer(highlighted_layer(c.cues), kSavedMediaSeconds);
    ASSERT_TRUE(selected.ok()) << c.label << ": " << selected.error().single_line();
    EXPECT_EQ(cues_text(*selected), c.selected) << c.label;
  }
}

TEST(SavedCaptionLayerTest, CuesCarryTheirCardTextAndTheirOwnMembers) {
  // The literal is split after \x9F because a hex escape would take the following "e" as another
  // digit. Upper-casing turns the two-byte sharp s into "SS", the blank line goes, and the spaces
  // around each line are trimmed.
  CaptionLayer layer = highlighted_layer({word_state(0, 1, std::nullopt, " stra\xC3\x9F" "e \n\n  nord ")});
  layer.style.uppercase = true;
  layer.cues[0].text_color = "#112233";
  layer.cues[0].position = CaptionPosition::top_right;
  const auto selected = select_saved_caption_layer(layer, kSavedMediaSeconds);
  ASSERT_TRUE(selected.ok()) << selected.error().single_line();
  ASSERT_EQ(selected->size(), 1u);
  EXPECT_EQ((*selected)[0].text, "STRASSE\nNORD");
  EXPECT_EQ((*selected)[0].text_color, "#112233");
  EXPECT_EQ((*selected)[0].position, CaptionPosition::top_right);
}

TEST(SavedCaptionLayerTest, LayersARenderWouldRefuseAreRefused) {
  const std::string non_typing = "select a non-typing caption layer with 1..500 cues";
  CaptionLayer typing = highlighted_layer({word_state(0, 1, std::nullopt)});
  typing.typing_seconds = 0.5;
  std::vector<CaptionCue> many;
  // These cues end at 5.01 s, well inside the 10 s of media, so it is the count of 501 that gets
  // them refused.
  for (int i = 0; i < 501; ++i) many.push_back(word_state(i * 0.01, i * 0.01 + 0.01, std::nullopt));
  CaptionLayer unhighlighted = highlighted_layer({word_state(0, 1, 0)});
  unhighlighted.style.highlight_color.reset();
  CaptionLayer narrow = highlighted_layer({word_state(0, 1, std::nullopt)});
  narrow.style.max_width_percent = 97;

  // Each layer breaks one rule. The end of the timeline is tested from both sides: with 10 s of
  // media a cue ending at 10.02 is refused here, and one ending at 10.01 is accepted after the
  // loop.
  const struct {
    const char* label;
    CaptionLayer layer;
    std::string message;
  } cases[] = {
      {"typing", typing, non_typing},
      {"501 cues", highlighted_layer(many), non_typing},
      {"no cues", highlighted_layer({}), non_typing},
      {"no highlight colour", unhighlighted, "invalid active-word state in saved caption layer"},
      {"fourth of three words", highlighted_layer({word_state(0, 1, 3)}), "invalid active-word state in saved caption layer"},
      {"past the end", highlighted_layer({word_state(9, kSavedMediaSeconds + 0.02, std::nullopt)}),
       "caption cue 0 is outside the media timeline"},
      {"overlap", highlighted_layer({word_state(0, 2, std::nullopt), word_state(1, 3, std::nullopt)}),
       "caption cues must be ordered and non-overlapping"},
      {"style", narrow, "max_width_percent must be between 10 and 96"},
  };
  for (const auto& c : cases) {
    const auto selected = select_saved_caption_layer(c.layer, kSavedMediaSeconds);
    // ASSERT leaves the test at the first accepted layer, because error() below needs a failed
    // result.
    ASSERT_FALSE(selected.ok()) << c.label;
    EXPECT_EQ(selected.error().single_line(), c.message) << c.label;
  }
  // 0.01 s past the end is still inside.
  EXPECT_TRUE(select_saved_caption_layer(highlighted_layer({word_state(9, kSavedMediaSeconds + 0.01, std::nullopt)}),
                                         kSavedMediaSeconds)
                  .ok());
}

}  // namespace
}  // namespace zuvo
