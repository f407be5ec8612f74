// video_save_caption_style: a named caption style as a new JSON file for later renders.
#pragma once

#include "video/engine/tool_registry.h"

namespace zuvo {

ToolRegistration video_save_caption_style_tool();

}  // namespace zuvo
