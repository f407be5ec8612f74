// One timed caption card: what a caption render draws and what a subtitle file holds.
#pragma once

#include <optional>
#include <string>

#include "base/record.h"
#include "captions/caption_position.h"

namespace zuvo {

struct CaptionCue {
  // Zero-based word of `text` (words split at white space) drawn in the highlight colour.
  std::optional<Usize> active_word_index;
  // Source time at which the card is first shown.
  double start_seconds = 0;
  // Source time at which the card stops being shown.
  double end_seconds = 0;
  // Line feeds separate lines.
  std::string text;
  // "#RRGGBB" in place of the style's colour.
  std::optional<std::string> text_color;
  // In place of the style's position.
  std::optional<CaptionPosition> position;

  bool operator==(const CaptionCue&) const = default;
};

}  // namespace zuvo
