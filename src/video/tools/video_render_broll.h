// The `video_render_broll` tool.
#pragma once

#include "video/engine/tool_registry.h"

namespace zuvo {

ToolRegistration video_render_broll_tool();

}  // namespace zuvo
