// The editing-guidance tool: the fixed guidance text, alone, for any arguments.
#pragma once

#include "video/engine/tool_registry.h"

namespace zuvo {

ToolRegistration video_get_editing_guidance_tool();

}  // namespace zuvo
