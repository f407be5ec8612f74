// video_finish: a caption render finished into review material and a deliverable in one call.
#pragma once

#include "video/engine/tool_registry.h"

namespace zuvo {

ToolRegistration video_finish_tool();

}  // namespace zuvo
