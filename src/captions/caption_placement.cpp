/*
 * Turns a card request into a top-left pixel. place_caption_card works out the requested spot,
 * tests it against the frame and then the avoid regions, and on a conflict searches for a free
 * spot, which it either uses or quotes in a refusal, depending on the placement mode. Positions
 * are signed whole pixels, while collisions are tested in fractions of the frame. Placement does
 * not validate its regions; check_avoid_regions is the separate test for that.
 */
#include "captions/caption_placement.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "base/error.h"
#include "captions/quoted_caption_text.h"

namespace zuvo {
namespace {

// A fraction of each axis, so the gap differs by direction: on a 1920x1080 frame it is 38.4 px
// sideways and 21.6 px up and down.
constexpr double kCollisionGrowth = 0.02;
constexpr double kTimelineSlackSeconds = 0.01;

// snprintf cuts a longer number to the 63 characters that fit, so a huge value cannot overrun the
// buffer.
std::string placement_decimals(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", value);
  return text;
}

// Comparisons with NaN are false, so a NaN duration makes this fail for every region.
bool region_on_timeline(const AvoidRegion& region, double duration) {
  return std::isfinite(region.start_seconds) && region.end_seconds <= duration + kTimelineSlackSeconds &&
         region.end_seconds > region.start_seconds && region.start_seconds >= 0 &&
         std::isfinite(region.end_seconds);
}

bool region_rect_inside_frame(const NormalizedRect& rect) {
  return std::isfinite(rect.x) && std::isfinite(rect.y) && std::isfinite(rect.width) &&
         std::isfinite(rect.height) && rect.x + rect.width <= 1 && rect.y + rect.height <= 1 && rect.width > 0 &&
         rect.height > 0 && rect.x >= 0 && rect.y >= 0;
}

std::int64_t round_half_away(double value) { return static_cast<std::int64_t>(std::round(value)); }

// Signed, because an exact centre near an edge can put the corner at a negative pixel, which
// inside_frame must be able to see.
struct PixelPlace {
  std::int64_t x = 0;
  std::int64_t y = 0;
};

// Sizes are widened to signed 64 bits so that frame minus card cannot wrap. The free width and
// height are the largest top-left coordinates that keep the card in the frame, held at 0 or more.
class CardGeometry {
 public:
  explicit CardGeometry(const CardPlacementRequest& request)
      : request_(request),
        w_(request.card_width),
        h_(request.card_height),
        frame_w_(request.frame_width),
        frame_h_(request.frame_height),
        free_w_(std::max<std::int64_t>(frame_w_ - w_, 0)),
        free_h_(std::max<std::int64_t>(frame_h_ - h_, 0)),
        margin_x_(round_half_away(frame_w_ * 0.04)),
        margin_y_(round_half_away(frame_h_ * 0.07)) {}

  // Example: an 800 px card on a 1920 px frame has 1120 px free and a margin of 77, giving columns
  // 77, 560 and 1043. The min and max keep a column within the free width when the margin is
  // larger than it.
  std::int64_t left_column() const { return std::min(free_w_, margin_x_); }
  std::int64_t centre_column() const { return free_w_ / 2; }
  std::int64_t right_column() const { return std::max<std::int64_t>(free_w_ - margin_x_, 0); }
  std::int64_t free_height() const { return free_h_; }
  std::int64_t free_width() const { return free_w_; }

  PixelPlace requested() const {
    // An exact centre wins over the anchor and is not clamped: x 0.1 with an 800 px card on 1920
    // px gives 192 - 400 = -208, which inside_frame then rejects.
    if (request_.center) {
      return {round_half_away(request_.center->x * frame_w_ - w_ / 2.0),
              round_half_away(request_.center->y * frame_h_ - h_ / 2.0)};
    }
    const std::int64_t top = std::min(free_h_, margin_y_);
    const std::int64_t bottom = std::max<std::int64_t>(free_h_ - margin_y_, 0);
    switch (request_.position) {
      case CaptionPosition::top_left: return {left_column(), top};
      case CaptionPosition::top_center: return {centre_column(), top};
      case CaptionPosition::top_right: return {right_column(), top};
      case CaptionPosition::bottom_left: return {left_column(), bottom};
      case CaptionPosition::bottom_center: return {centre_column(), bottom};
      case CaptionPosition::bottom_right: return {right_column(), bottom};
    }
    return {centre_column(), bottom};
  }

  // Touching the edge counts as inside: 1120 + 800 = 1920 passes.
  bool inside_frame(PixelPlace place) const {
    return place.x >= 0 && place.y >= 0 && place.x + w_ <= frame_w_ && place.y + h_ <= frame_h_;
  }

  std::optional<std::string> collision(PixelPlace place) const {
    const NormalizedRect rect{static_cast<double>(place.x) / frame_w_, static_cast<double>(place.y) / frame_h_,
                              static_cast<double>(w_) / frame_w_, static_cast<double>(h_) / frame_h_};
    return find_avoid_region_collision(request_.start_seconds, request_.end_seconds, rect, request_.regions);
  }

  std::array<double, 2> centre_of(PixelPlace place) const {
    return {(place.x + w_ / 2.0) / frame_w_, (place.y + h_ / 2.0) / frame_h_};
  }

  std::string outside_frame_reason() const {
    return "places a " + std::to_string(w_) + "x" + std::to_string(h_) + "px card outside the " +
           std::to_string(frame_w_) + "x" + std::to_string(frame_h_) + " frame";
  }

 private:
  // Held by reference, so the request must outlive this object.
  const CardPlacementRequest& request_;
  // Members initialise in declaration order, so the card and frame sizes must stay above the free
  // space and margins computed from them.
  std::int64_t w_;
  std::int64_t h_;
  std::int64_t frame_w_;
  std::int64_t frame_h_;
  std::int64_t free_w_;
  std::int64_t free_h_;
  std::int64_t margin_x_;
  std::int64_t margin_y_;
};

// Columns in order (the clamped one, then the anchors), rows alternating up and down from
// the clamped row in steps of max(1, floor(H / 240)).
std::optional<PixelPlace> nearest_safe_place(const CardGeometry& card, PixelPlace requested,
                                             std::uint32_t frame_height) {
  // Clamping starts the search inside the frame even when the request lay outside it; a requested
  // x of -208 becomes 0.
  const std::int64_t x0 = std::clamp<std::int64_t>(requested.x, 0, card.free_width());
  const std::int64_t y0 = std::clamp<std::int64_t>(requested.y, 0, card.free_height());
  // Integer division: 1080 rows give a step of 4. Below 240 rows it gives 0, and without the floor
  // of 1 a blocked start would loop forever.
  const std::int64_t step = std::max<std::int64_t>(1, frame_height / 240);
  std::vector<std::int64_t> columns;
  for (const std::int64_t column : {x0, card.centre_column(), card.left_column(), card.right_column()}) {
    if (std::find(columns.begin(), columns.end(), column) == columns.end()) columns.push_back(column);
  }
  // A column is searched to both ends before the next is tried, so a distant row in an earlier
  // column beats a close one in a later column.
  for (const std::int64_t column : columns) {
    for (std::int64_t d = 0;; d += step) {
      const bool up = d <= y0;
      const bool down = y0 + d <= card.free_height();
      if (!up && !down) break;
      // Up is tested first, so it wins when both directions are free at the same distance; d != 0
      // avoids testing the starting row twice.
      if (up && !card.collision({column, y0 - d})) return PixelPlace{column, y0 - d};
      if (down && d != 0 && !card.collision({column, y0 + d})) return PixelPlace{column, y0 + d};
    }
  }
  return std::nullopt;
}

}  // namespace

Status check_avoid_regions(std::span<const AvoidRegion> regions, double media_duration_seconds) {
  for (std::size_t i = 0; i < regions.size(); ++i) {
    // The timeline is tested first and the first failure returns, so a region breaking both rules
    // is reported for its times.
    if (!region_on_timeline(regions[i], media_duration_seconds)) {
      return refusal("avoid region " + std::to_string(i) + " is outside the media timeline");
    }
    if (!region_rect_inside_frame(regions[i].rect)) {
      return refusal("avoid region " + std::to_string(i) + " must be a normalized rectangle inside the frame");
    }
  }
  return {};
}

std::optional<std::string> find_avoid_region_collision(double cue_start_seconds, double cue_end_seconds,
                                                       const NormalizedRect& card,
                                                       std::span<const AvoidRegion> regions) {
  if (regions.empty()) return std::nullopt;
  // A card from 0.30 to 0.70 is tested as 0.28 to 0.72, so a region starting at 0.71 collides
  // though the card itself ends before it.
  const double left = std::max(card.x - kCollisionGrowth, 0.0);
  const double right = std::min(card.x + card.width + kCollisionGrowth, 1.0);
  const double top = std::max(card.y - kCollisionGrowth, 0.0);
  const double bottom = std::min(card.y + card.height + kCollisionGrowth, 1.0);
  for (const AvoidRegion& region : regions) {
    // Strict comparisons: a cue ending at 5.0 s does not conflict with a region starting at 5.0 s.
    const bool active = cue_start_seconds < region.end_seconds && cue_end_seconds > region.start_seconds;
    const NormalizedRect& r = region.rect;
    const bool overlaps = right > r.x && left < r.x + r.width && top < r.y + r.height && bottom > r.y;
    if (active && overlaps) {
      return "caption from " + placement_decimals(cue_start_seconds) + "s to " + placement_decimals(cue_end_seconds) +
             "s overlaps an active " + std::string(avoid_region_kind_display_name(region.kind)) +
             " avoid region; choose another position";
    }
  }
  return std::nullopt;
}

Result<CardPlace> place_caption_card(const CardPlacementRequest& request) {
  const CardGeometry card(request);
  const PixelPlace requested = card.requested();
  std::optional<std::string> reason;
  // Only a card inside the frame is tested against the regions, so the reason names one problem,
  // the frame first.
  if (!card.inside_frame(requested)) {
    reason = card.outside_frame_reason();
  } else {
    reason = card.collision(requested);
  }
  if (!reason) return CardPlace{static_cast<std::uint32_t>(requested.x), static_cast<std::uint32_t>(requested.y), {}};

  const std::array<double, 2> requested_centre = card.centre_of(requested);
  // The search runs in either placement mode, because a refusal quotes the spot it found.
  const std::optional<PixelPlace> safe = nearest_safe_place(card, requested, request.frame_height);
  if (request.placement == CaptionPlacement::avoid_regions && safe) {
    // Moving the reason out is fine here since this branch returns; the refusal below still needs
    // it intact.
    return CardPlace{static_cast<std::uint32_t>(safe->x), static_cast<std::uint32_t>(safe->y),
                     PlacementAdjustment{requested_centre, card.centre_of(*safe), std::move(*reason)}};
  }
  std::string advice;
  if (safe) {
    const std::array<double, 2> safe_centre = card.centre_of(*safe);
    advice = "nearest safe centre (" + placement_decimals(safe_centre[0]) + ", " + placement_decimals(safe_centre[1]) +
             "), or set placement=avoid_regions";
  } else {
    advice = "no safe position exists at this size; reduce max_width_percent, split the text or shorten the cue";
  }
  return refusal("caption " + std::to_string(request.cue_index) + " " + quoted_caption_text(request.text) +
                 " at centre (" + placement_decimals(requested_centre[0]) + ", " +
                 placement_decimals(requested_centre[1]) + ") " + *reason + "; " + advice);
}

}  // namespace zuvo
