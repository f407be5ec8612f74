/*
 * Seeks only in the QuickTime and Matroska families, whose timestamps survive a whole-second
 * shift.
 */
#include "video/media/exact_seek.h"

#include <cmath>
#include <string>

namespace zuvo {

bool seeks_exactly(const MediaInfo& media) {
  const std::string format = media.format_name.value_or("");
  return is_quicktime_family(format) || is_matroska_family(format);
}

InputSeek input_seek_before(const MediaInfo& media, double keep_from_seconds) {
  const double lead = std::floor(keep_from_seconds - kSeekLeadSeconds);
  // Keeping from 12.4 s seeks to 11; from 1.9 s lead is 0, so nothing is skipped. The negated test
  // also catches NaN.
  if (!seeks_exactly(media) || !(lead >= 1)) return {};
  return {static_cast<std::uint64_t>(lead)};
}

}  // namespace zuvo
