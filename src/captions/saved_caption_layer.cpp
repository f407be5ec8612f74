/*
 * Checks a saved caption layer and reduces its cues to the cards to show. Cues are taken in order,
 * each checked against the end of the one before, and their text is converted to card text.
 * Consecutive cues that only move the highlight to the next word are folded into one longer cue;
 * the first failed check ends the whole selection.
 */
#include "captions/saved_caption_layer.h"

#include <cmath>

#include "base/text.h"
#include "captions/caption_layout.h"
#include "captions/caption_style_check.h"

namespace zuvo {
namespace {

// Tolerance for times that should be equal but differ by floating-point rounding.
constexpr double kFoldingGapSeconds = 1e-6;

// A per-word highlight state that continues the previous output cue: the next word of the
// same card, shown from where that cue ended.
bool continues_highlight_run(const CaptionCue& cue, const CaptionCue& previous_in_layer,
                             const CaptionCue& last_output, const std::string& card_text) {
  // The word step is compared with the previous layer cue, not the last output, because a folded
  // output keeps its first cue's index: at word 2 the output still says 0.
  return cue.active_word_index && previous_in_layer.active_word_index &&
         cue.active_word_index->value == previous_in_layer.active_word_index->value + 1 &&
         card_text == last_output.text && std::abs(last_output.end_seconds - cue.start_seconds) < kFoldingGapSeconds;
}

}  // namespace

Result<std::vector<CaptionCue>> select_saved_caption_layer(const CaptionLayer& layer, double media_duration_seconds) {
  ZUVO_TRY(check_max_width_percent(layer.style));
  if (layer.typing_seconds || layer.cues.empty() || layer.cues.size() > kMaxCaptionCues) {
    return refusal("select a non-typing caption layer with 1.." + std::to_string(kMaxCaptionCues) + " cues");
  }
  const bool uppercase = layer.style.uppercase.value_or(false);
  std::vector<CaptionCue> out;
  double previous_end = 0;
  for (std::size_t i = 0; i < layer.cues.size(); ++i) {
    const CaptionCue& cue = layer.cues[i];
    ZUVO_TRY(check_caption_cue(cue, i, previous_end, media_duration_seconds));
    previous_end = cue.end_seconds;
    std::string text = caption_card_text(cue.text, uppercase);
    // Word indexes count from 0 in the converted text, so index 3 of a three-word card is refused.
    if (cue.active_word_index && (!layer.style.highlight_color ||
                                  cue.active_word_index->value >= split_unicode_whitespace(text).size())) {
      return refusal("invalid active-word state in saved caption layer");
    }
    // Three cues for one card at 0 to 1, 1 to 1.5 and 1.5 to 2 seconds come out as a single cue
    // from 0 to 2.
    if (!out.empty() && i > 0 && continues_highlight_run(cue, layer.cues[i - 1], out.back(), text)) {
      out.back().end_seconds = cue.end_seconds;
      continue;
    }
    CaptionCue selected = cue;
    selected.text = std::move(text);
    out.push_back(std::move(selected));
  }
  return out;
}

}  // namespace zuvo
