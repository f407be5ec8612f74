/*
 * Converts ranges between the original recording's clock and that of a baseline made of its kept
 * ranges played back to back. Both directions walk the kept ranges while `position` adds up their
 * lengths, so a time's offset inside a piece is the same on either clock. Only the mapping to the
 * original checks its input; the way back skips a cut that fits no kept range.
 */
#include "video/audio_review/baseline_mapping.h"

#include <algorithm>
#include <cmath>

#include "video/media/frame_grid.h"

namespace zuvo {

Result<std::vector<ClipRange>> map_baseline_selection(const std::vector<ClipRange>& selections,
                                                      const std::vector<ClipRange>& kept_ranges) {
  if (kept_ranges.empty()) return Error("empty baseline timeline", ErrorKind::invalid_input);
  double previous_end = 0;
  double baseline_seconds = 0;
  for (const auto& kept : kept_ranges) {
    // Stated as what passes, so a NaN fails; the initial `previous_end` of 0 also refuses a
    // negative start.
    if (!(std::isfinite(kept.start_seconds) && std::isfinite(kept.end_seconds) &&
          kept.start_seconds < kept.end_seconds && kept.start_seconds >= previous_end)) {
      return Error("invalid baseline timeline", ErrorKind::invalid_input);
    }
    previous_end = kept.end_seconds;
    baseline_seconds += kept.end_seconds - kept.start_seconds;
  }

  std::vector<ClipRange> mapped;
  double previous_selection_end = 0;
  for (const auto& selection : selections) {
    const double s = selection.start_seconds;
    const double e = selection.end_seconds;
    // Only the end has a tolerance; the start must lie strictly inside the baseline.
    if (!(std::isfinite(s) && std::isfinite(e) && s >= previous_selection_end && s < baseline_seconds && s < e &&
          e <= baseline_seconds + kBaselineEndToleranceSeconds)) {
      return Error("selection outside cleaned baseline timeline", ErrorKind::invalid_input);
    }
    previous_selection_end = e;
    double position = 0;  // where this kept range starts on the baseline's clock
    for (const auto& kept : kept_ranges) {
      const double length = kept.end_seconds - kept.start_seconds;
      // With 0 to 10 and 20 to 30 kept, a selection 8 to 12 gives 8 to 10 from the first piece and
      // 20 to 22 from the second. An end within the tolerance past the baseline is clipped to the
      // last piece.
      const double from = std::max(s, position);
      const double to = std::min(e, position + length);
      if (from < to) mapped.push_back({kept.start_seconds + from - position, kept.start_seconds + to - position});
      position += length;
    }
  }
  return mapped;
}

std::vector<ClipRange> cut_ranges_on_baseline(const std::vector<ClipRange>& cut_ranges,
                                              const std::vector<ClipRange>& kept_ranges) {
  std::vector<ClipRange> out;
  double previous_end = 0;
  for (const auto& cut : cut_ranges) {
    double position = 0;  // where this kept range starts on the baseline's clock
    for (const auto& kept : kept_ranges) {
      const double length = kept.end_seconds - kept.start_seconds;
      // A cut may start a hair before the kept range it was asked inside.
      if (kept.start_seconds - kFrameEdgeToleranceSeconds <= cut.start_seconds && cut.start_seconds < kept.end_seconds) {
        // With the same pieces, a cut 22 to 35 starts at 10 + 2 = 12 and ends at 20, where its
        // piece ends. `position` absorbs a start a hair early, and `previous_end` trims any
        // overlap with the range before.
        const double start = std::max({position + cut.start_seconds - kept.start_seconds, position, previous_end});
        const double end = std::min(position + cut.end_seconds - kept.start_seconds, position + length);
        if (start < end) {
          out.push_back({start, end});
          previous_end = end;
        }
        // A cut belongs to the first kept range that takes its start; whatever runs past that
        // piece is dropped, not carried into the next.
        break;
      }
      position += length;
    }
  }
  return out;
}

}  // namespace zuvo
