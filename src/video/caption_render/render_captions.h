// The caption render: one request (cues of its own, a saved transcript or a fresh
// transcription per layer) becomes a new captioned video in the artifacts folder, drawn
// in one FFmpeg run that decodes the source once, checked, and described by the caption
// report beside it. Awaited by the caption tool and by the finishing render.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/async.h"
#include "base/result.h"
#include "video/args/render_captions_args.h"
#include "video/caption_render/caption_report.h"

namespace zuvo {

struct EngineContext;

// The stem that names a render's side artifacts: the output name's final component
// without its last extension. None for "", "." and "..", and for a stem that is not
// UTF-8; callers word the refusal themselves.
std::optional<std::string> output_name_stem(std::string_view output_name);

// Copies the context and the request into the task it returns. Make the task first, then
// await it. Gives the report that was written as "{stem}-caption-report.json".
Task<Result<CaptionRenderReport>> render_captions(const EngineContext& context, RenderCaptionsArgs request);

}  // namespace zuvo
