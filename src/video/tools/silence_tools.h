// The two silence tools: detection (report only) and removal (a new cut).
#pragma once

#include "video/engine/tool_registry.h"

namespace zuvo {

ToolRegistration video_detect_silence_tool();
ToolRegistration video_remove_silence_tool();

}  // namespace zuvo
