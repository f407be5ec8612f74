// The caption tool's answer, built from the report: the full form repeats every member,
// the summary names what only the report file holds.
#pragma once

#include "base/json.h"
#include "video/args/caption_canvas.h"
#include "video/caption_render/caption_report.h"

namespace zuvo {

// A generic object (keys in byte order): `encoder` beside `acceleration`, not inside it.
Json caption_tool_result_value(const CaptionRenderReport& report, CaptionResponseDetail detail);

}  // namespace zuvo
