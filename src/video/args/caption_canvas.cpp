/*
 * Converts an optional canvas through its record fields, for JSON output.
 */
#include "video/args/caption_canvas.h"

namespace zuvo {

Json caption_canvas_to_value(const std::optional<CaptionCanvas>& canvas) {
  if (!canvas) return nullptr;
  return Json(write_record(*canvas));
}

}  // namespace zuvo
