// video_transcribe: a word-timed transcript of one video or audio file.
#pragma once

#include "video/engine/tool_registry.h"

namespace zuvo {

ToolRegistration video_transcribe_tool();

}  // namespace zuvo
