// The sound-effect mix tool: effects under an edited video's own sound, picture copied.
#pragma once

#include "video/engine/tool_registry.h"

namespace zuvo {

ToolRegistration video_mix_audio_tool();

}  // namespace zuvo
