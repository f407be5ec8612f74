// The record of a caption card moved away from its requested place.
#pragma once

#include <array>
#include <string>

namespace zuvo {

// Centres are fractions of the frame, (x, y).
struct PlacementAdjustment {
  std::array<double, 2> requested_center{};
  std::array<double, 2> placed_center{};
  // Why the requested place was refused.
  std::string reason;
  bool operator==(const PlacementAdjustment&) const = default;
};

}  // namespace zuvo
