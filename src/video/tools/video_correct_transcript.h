// video_correct_transcript: misheard words fixed by word id in a new transcript.
#pragma once

#include "video/engine/tool_registry.h"

namespace zuvo {

ToolRegistration video_correct_transcript_tool();

}  // namespace zuvo
