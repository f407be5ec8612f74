// The speech-cleanup tool: fillers, non-speech sounds, false starts and long
// pauses removed from a talking-head video, with a report of what was done.
#pragma once

#include "video/engine/tool_registry.h"

namespace zuvo {

ToolRegistration video_cleanup_speech_tool();

}  // namespace zuvo
