// The `video_render_transition` tool.
#pragma once

#include "video/engine/tool_registry.h"

namespace zuvo {

ToolRegistration video_render_transition_tool();

}  // namespace zuvo
