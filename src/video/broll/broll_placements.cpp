/*
 * Checks a list of B-roll windows in order and returns the first error found, or success once
 * every window has passed. Each window is tested against the two durations and the fade length,
 * and from the second on also against the end of the one before it.
 */
#include "video/broll/broll_placements.h"

#include <cmath>
#include <string>

namespace zuvo {
namespace {

Error placement_error(std::size_t index, std::string_view problem) {
  return Error("B-roll placement " + std::to_string(index) + " " + std::string(problem), ErrorKind::invalid_input);
}

}  // namespace

Status validate_broll_placements(const std::vector<BrollPlacement>& placements, double a_roll_duration_seconds,
                                 double b_roll_duration_seconds, double transition_seconds) {
  if (placements.empty()) return Error(std::string(kNoBrollPlacements), ErrorKind::invalid_input);
  for (std::size_t i = 0; i < placements.size(); ++i) {
    const auto& p = placements[i];
    // Must run first: comparisons with NaN are false, so a NaN time would slip through the range
    // tests below.
    if (!std::isfinite(p.start_seconds) || !std::isfinite(p.end_seconds) || !std::isfinite(p.b_roll_start_seconds)) {
      return placement_error(i, "contains a non-finite timestamp");
    }
    if (p.end_seconds > a_roll_duration_seconds + kBrollTimelineToleranceSeconds || p.start_seconds < 0 ||
        p.end_seconds <= p.start_seconds) {
      return placement_error(i, "is outside the A-roll timeline");
    }
    // After a window ending at 5.0, a start of 4.9999995 still passes, while 4.9 fails.
    if (i > 0 && p.start_seconds < placements[i - 1].end_seconds - kBrollTimelineToleranceSeconds) {
      return Error("B-roll placements must be ordered and non-overlapping", ErrorKind::invalid_input);
    }
    const double length = p.end_seconds - p.start_seconds;
    // With fades of 0.5 seconds, a window from 0 to 1.0 is refused, since equality fails too.
    if (length <= 2 * transition_seconds) return placement_error(i, "must be longer than two transition fades");
    if (p.b_roll_start_seconds < 0 ||
        p.b_roll_start_seconds + length > b_roll_duration_seconds + kBrollTimelineToleranceSeconds) {
      return placement_error(i, "is outside the B-roll source timeline");
    }
  }
  return {};
}

}  // namespace zuvo
