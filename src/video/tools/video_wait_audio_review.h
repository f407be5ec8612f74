// The `video_wait_audio_review` tool.
#pragma once

#include "video/engine/tool_registry.h"

namespace zuvo {

ToolRegistration video_wait_audio_review_tool();

}  // namespace zuvo
