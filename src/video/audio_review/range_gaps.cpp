/*
 * Computes the spans left around removals and between silences, in a single pass over lists that
 * must already be sorted.
 */
#include "video/audio_review/range_gaps.h"

#include <algorithm>
#include <cmath>

namespace zuvo {

std::vector<ClipRange> complement_ranges(const std::vector<ClipRange>& removed, double duration_seconds) {
  if (!std::isfinite(duration_seconds) || duration_seconds < 0) return {};
  if (removed.empty()) return {{0, duration_seconds}};
  const auto clamp = [&](double t) { return std::clamp(t, 0.0, duration_seconds); };
  std::vector<ClipRange> kept;
  // End of the removed material so far. For 10 seconds with [2, 4], [3, 5] and [5.01, 6] removed,
  // [0, 2] and [6, 10] are kept; the 0.01 second gap is dropped.
  double cursor = 0;
  for (const auto& range : removed) {
    const double start = clamp(range.start_seconds);
    if (start - cursor >= kMinKeptPieceSeconds) kept.push_back({cursor, start});
    // The max keeps a removal nested in an earlier one from moving the cursor back.
    cursor = std::max(cursor, clamp(range.end_seconds));
  }
  if (duration_seconds - cursor >= kMinKeptPieceSeconds) kept.push_back({cursor, duration_seconds});
  return kept;
}

std::vector<ClipRange> gaps_between_ranges(const std::vector<SilenceInterval>& silences) {
  std::vector<ClipRange> gaps;
  for (std::size_t i = 1; i < silences.size(); ++i) {
    const double from = silences[i - 1].end_seconds;
    const double to = silences[i].start_seconds;
    if (to > from) gaps.push_back({from, to});
  }
  return gaps;
}

}  // namespace zuvo
