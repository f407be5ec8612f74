// video_render_captions: styled, timed captions burned into a new video.
#pragma once

#include "video/engine/tool_registry.h"

namespace zuvo {

ToolRegistration video_render_captions_tool();

}  // namespace zuvo
