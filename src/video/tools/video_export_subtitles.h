// video_export_subtitles: a saved transcript as SubRip or WebVTT subtitles.
#pragma once

#include "video/engine/tool_registry.h"

namespace zuvo {

ToolRegistration video_export_subtitles_tool();

}  // namespace zuvo
