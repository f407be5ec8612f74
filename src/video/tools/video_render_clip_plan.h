// The `video_render_clip_plan` tool.
#pragma once

#include "video/engine/tool_registry.h"

namespace zuvo {

ToolRegistration video_render_clip_plan_tool();

}  // namespace zuvo
