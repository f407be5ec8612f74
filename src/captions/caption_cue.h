// One timed caption card: what a caption render draws and what a subtitle file holds.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "base/record.h"
#include "captions/caption_position.h"

namespace zuvo {

struct CaptionCue {
  // Zero-based word of `text` (words split at white space) drawn in the highlight colour.
  std::optional<Usize> active_word_index = {};
  // Source time at which the card is first shown.
  double start_seconds = 0;
  // Source time at which the card stops being shown.
  double end_seconds = 0;
  // Line feeds separate lines.
  std::string text;
  // "#RRGGBB" in place of the style's colour.
  std::optional<std::string> text_color = {};
  // In place of the style's position.
  std::optional<CaptionPosition> position = {};

  static constexpr std::string_view record_name = "CaptionCue";
  static constexpr bool sequence_form = true;
  static constexpr auto fields() {
    return std::tuple{
        field("active_word_index", &CaptionCue::active_word_index,
              "Zero-based whitespace-delimited word to highlight; requires style.highlight_color."),
        field("start_seconds", &CaptionCue::start_seconds, ""),
        field("end_seconds", &CaptionCue::end_seconds, ""),
        field("text", &CaptionCue::text, "Caption text resolved from the transcript and creative prompt."),
        field("text_color", &CaptionCue::text_color, "Optional per-cue #RRGGBB colour override."),
        field("position", &CaptionCue::position, "Optional per-cue placement override."),
    };
  }
  bool operator==(const CaptionCue&) const = default;
};

}  // namespace zuvo
