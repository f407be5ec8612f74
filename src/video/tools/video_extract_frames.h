// The `video_extract_frames` tool.
#pragma once

#include "video/engine/tool_registry.h"

namespace zuvo {

ToolRegistration video_extract_frames_tool();

}  // namespace zuvo
