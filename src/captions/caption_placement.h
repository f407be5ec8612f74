// Where a caption card goes in the frame: at its anchor or exact centre, inside the frame
// and clear of the avoid regions active while it shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "captions/avoid_region.h"
#include "captions/caption_position.h"
#include "captions/placement_adjustment.h"
#include "captions/text_center.h"

namespace zuvo {

// Each region, by its index, must lie within the media's timeline (ending at most 0.01 s
// after it) and be a rectangle of positive size inside the frame.
Status check_avoid_regions(std::span<const AvoidRegion> regions, double media_duration_seconds);

// The card rectangle grown by 0.02 of the frame on every side and clipped to it, against
// each region active during the cue; the first that overlaps with positive area gives the
// message.
std::optional<std::string> find_avoid_region_collision(double cue_start_seconds, double cue_end_seconds,
                                                       const NormalizedRect& card,
                                                       std::span<const AvoidRegion> regions);

struct CardPlacementRequest {
  std::size_t cue_index = 0;
  std::string_view text;  // the card text
  double start_seconds = 0;
  double end_seconds = 0;
  std::uint32_t card_width = 0;  // at most the frame width
  std::uint32_t card_height = 0;  // at most the frame height
  std::uint32_t frame_width = 0;
  std::uint32_t frame_height = 0;
  CaptionPosition position = CaptionPosition::bottom_center;
  std::optional<TextCenter> center;
  CaptionPlacement placement = CaptionPlacement::avoid_regions;
  std::span<const AvoidRegion> regions;
};

struct CardPlace {
  std::uint32_t x = 0;  // top-left pixel
  std::uint32_t y = 0;
  std::optional<PlacementAdjustment> adjustment;  // set when the card was moved
};

// The card's place, or a refusal whose message is the cue's failure.
Result<CardPlace> place_caption_card(const CardPlacementRequest& request);

}  // namespace zuvo
