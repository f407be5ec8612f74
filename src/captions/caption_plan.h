// The overlay plan of a caption render: its cards in compositing order, each an image with
// where and when it shows and the sizes its text was drawn at.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "captions/avoid_region.h"
#include "captions/caption_font_size.h"
#include "captions/caption_position.h"
#include "captions/placement_adjustment.h"

namespace zuvo {

// The font sizes of one cue card, in output pixels.
struct CaptionTypography {
  // The style's `font_size`, copied; unset for a legacy size.
  std::optional<CaptionFontSize> font_size;
  // The capital height a `font_size` asked for.
  std::optional<float> target_capital_height_px;
  // The scale the style asked for, and the one the card was drawn at after any shrinking.
  float requested_font_px = 0;
  float rendered_font_px = 0;
  // Height of the capital H at the drawn scale.
  float capital_height_px = 0;
  // rendered_font_px < requested_font_px - 0.01.
  bool auto_shrunk = false;
  bool operator==(const CaptionTypography&) const = default;
};

// One overlay image and where and when it shows.
struct CaptionCard {
  // A PNG in the caption workspace.
  std::filesystem::path image_path;
  // The cue text after line normalising and upper-casing; lines joined by "\n".
  std::string text;
  // "#RRGGBB", upper-case digits.
  std::string text_color;
  // Set only when the card was moved away from its requested place.
  std::optional<PlacementAdjustment> placement_adjusted;
  // Set for every cue card; unset for the bottom gradient.
  std::optional<CaptionTypography> typography;
  double start_seconds = 0;
  double end_seconds = 0;
  // The card rectangle as fractions of the frame, from its top-left corner.
  NormalizedRect bounds;
  // Top-left pixel of the image on the frame.
  std::uint32_t overlay_x = 0;
  std::uint32_t overlay_y = 0;
  CaptionPosition position = CaptionPosition::bottom_center;
  bool operator==(const CaptionCard&) const = default;
};

struct CaptionPlan {
  // Compositing order, bottom first.
  std::vector<CaptionCard> cards;
  // True when avoid regions were given.
  bool face_safe = false;
};

}  // namespace zuvo
