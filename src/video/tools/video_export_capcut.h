// video_export_capcut: a caption render handed to CapCut Desktop as an import package.
#pragma once

#include "video/engine/tool_registry.h"

namespace zuvo {

ToolRegistration video_export_capcut_tool();

}  // namespace zuvo
