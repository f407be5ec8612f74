// The `video_render_cut` tool.
#pragma once

#include "video/engine/tool_registry.h"

namespace zuvo {

ToolRegistration video_render_cut_tool();

}  // namespace zuvo
