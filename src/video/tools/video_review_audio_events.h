// The `video_review_audio_events` tool.
#pragma once

#include "video/engine/tool_registry.h"

namespace zuvo {

ToolRegistration video_review_audio_events_tool();

}  // namespace zuvo
