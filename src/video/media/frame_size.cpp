/*
 * Formats a picture size for filter arguments: 1920 by 1080 becomes "1920:1080".
 */
#include "video/media/frame_size.h"

namespace zuvo {

std::string frame_size_text(FrameSize frame) {
  return std::to_string(frame.width) + ":" + std::to_string(frame.height);
}

}  // namespace zuvo
