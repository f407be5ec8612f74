#include "video/media/frame_size.h"

#include "video/media/media_info.h"

namespace zuvo {

std::string frame_size_text(FrameSize frame) {
  return std::to_string(frame.width) + ":" + std::to_string(frame.height);
}

Result<FrameSize> display_frame_size(const MediaInfo& info, std::string_view role) {
  if (!info.display_width) return Error("FFprobe omitted " + std::string(role) + " width");
  if (!info.display_height) return Error("FFprobe omitted " + std::string(role) + " height");
  return FrameSize{info.display_width->value, info.display_height->value};
}

}  // namespace zuvo
