// The `video_propose_clips` tool.
#pragma once

#include "video/engine/tool_registry.h"

namespace zuvo {

ToolRegistration video_propose_clips_tool();

}  // namespace zuvo
