// The playback-copy tool: a fast-start MP4 of an H.264 master for browser previews.
#pragma once

#include "video/engine/tool_registry.h"

namespace zuvo {

ToolRegistration video_prepare_playback_tool();

}  // namespace zuvo
