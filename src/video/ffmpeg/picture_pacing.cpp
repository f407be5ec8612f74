/*
 * Derives a pacing from the input and writes it as filters, each with a leading comma to follow an
 * existing chain.
 */
#include "video/ffmpeg/picture_pacing.h"

#include "video/frame_rate.h"

namespace zuvo {

Result<PicturePacing> output_pacing(const MediaInfo& input) {
  return PicturePacing{ZUVO_TRY(nominal_frame_rate_text(input)), states_clock_rate(input)};
}

std::string picture_pacing_filters(const PicturePacing& pacing) {
  std::string filters;
  if (pacing.hold_last_picture) filters += ",tpad=stop=-1:stop_mode=clone";
  filters += ",fps=" + pacing.rate;
  // Comes after fps, which sets its own time base.
  if (pacing.clock) filters += ",settb=" + *pacing.clock;
  return filters;
}

}  // namespace zuvo
